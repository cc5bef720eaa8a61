// tarn-web in headless Chromium, judged by what a person would see: the folder is served on 127.0.0.1,
// the page is driven with real mouse, wheel and key events, and every check reads the pixels of a
// screenshot. It times a frame's drawing and watches the WebGL calls that wait for the browser's GPU process,
// and plants a GL error in the page test's checking build of the page (CHECKED_FOLDER) to see it reported.
// Usage: node --experimental-websocket page-test.mjs WEB_FOLDER SHOT_FOLDER CHECKED_FOLDER
// Exits 0 when every check passes, 1 when one fails, 77 (skipped) when no chromium is installed outside CI.
import { Browser, findChromium, serveFolder } from './cdp.mjs';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const SKIPPED = 77;
const [folder, shotFolder, checkedFolder] = process.argv.slice(2);
if (!checkedFolder) {
  console.error('usage: page-test.mjs WEB_FOLDER SHOT_FOLDER CHECKED_FOLDER');
  process.exit(2);
}
if (!findChromium()) {
  console.log('no chromium: install Debian\'s chromium (apt-get install chromium), or set TARN_CHROMIUM');
  process.exit(process.env.CI ? 1 : SKIPPED);
}

// ---- what the pixels show ----

// The colours the window tests look for too, judged as tests/support/pixel-colours.json says.
function judge({ key, above, below = {}, over = {}, under = {} }) {
  const channels = ['r', 'g', 'b'], k = channels.indexOf(key);
  return (...rgb) => rgb[k] > above && channels.every((name, i) =>
    rgb[i] < (below[name] ?? 256) && rgb[i] > (over[name] ?? -1) * rgb[k] && rgb[i] < (under[name] ?? 256) * rgb[k]);
}
const named = JSON.parse(readFileSync(new URL('../../support/pixel-colours.json', import.meta.url))).colours;
const colours = {
  // The compass's arrows and letters are unlit pure red, green and blue.
  red: judge(named['compass-x']),
  green: judge(named['compass-y']),
  blue: judge(named['compass-z']),
  // The two boxes share the crate material; the pillars are glass.
  crate: judge(named.crate),
  glass: judge(named.glass),
};

// The pixels of a colour inside a rectangle of the picture, as indexes y * width + x.
function pixelsOf(image, colour, { left = 0, top = 0, right = image.width, bottom = image.height } = {}) {
  const found = [];
  const p = image.pixels;
  for (let y = top; y < bottom; ++y)
    for (let x = left; x < right; ++x) {
      const i = y * image.width + x;
      if (colours[colour](p[i * 4], p[i * 4 + 1], p[i * 4 + 2])) found.push(i);
    }
  return found;
}

// Connected groups of the given pixels (4-neighbours), largest first.
function groups(image, indexes) {
  const left = new Set(indexes);
  const result = [];
  for (const start of indexes) {
    if (!left.has(start)) continue;
    left.delete(start);
    const group = [start];
    for (let k = 0; k < group.length; ++k) {
      const i = group[k], x = i % image.width;
      for (const n of [x > 0 ? i - 1 : -1, x + 1 < image.width ? i + 1 : -1, i - image.width, i + image.width])
        if (left.has(n)) { left.delete(n); group.push(n); }
    }
    result.push(group);
  }
  return result.sort((a, b) => b.length - a.length);
}

const xy = (image, i) => [i % image.width, Math.floor(i / image.width)];

// Whether the pixel and every one within two of it has the colour: a place to click that is surely on it.
function solidIn(image, colour, i) {
  const [x, y] = xy(image, i);
  for (let dy = -2; dy <= 2; ++dy)
    for (let dx = -2; dx <= 2; ++dx) {
      const j = (y + dy) * image.width + x + dx;
      if (!colours[colour](image.pixels[j * 4], image.pixels[j * 4 + 1], image.pixels[j * 4 + 2])) return false;
    }
  return true;
}

function centroid(image, indexes) {
  let sx = 0, sy = 0;
  for (const i of indexes) { const [x, y] = xy(image, i); sx += x; sy += y; }
  return [sx / indexes.length, sy / indexes.length];
}

function meanColour(image, indexes) {
  const sum = [0, 0, 0];
  for (const i of indexes) for (let c = 0; c < 3; ++c) sum[c] += image.pixels[i * 4 + c];
  return sum.map((s) => s / indexes.length);
}

// The group of pixels that comes nearest the point.
function groupNearest(image, found, [px, py]) {
  let best = Infinity, nearest = null;
  for (const group of found)
    for (const i of group) {
      const [x, y] = xy(image, i);
      const d = Math.hypot(x - px, y - py);
      if (d < best) { best = d; nearest = group; }
    }
  return nearest;
}

// Where the compass's centre is anchored: 80 logical pixels from the bottom-right corner.
const anchoredCentre = (canvas) => {
  const ratio = canvas.width / canvas.cssWidth;
  return [canvas.width - 80 * ratio, canvas.height - 80 * ratio];
};

// The compass in the bottom-right quarter of the canvas: each arrow is the group of its colour that comes
// nearest the anchored centre (letters stand apart); the centre is where the arrows meet, the mean of the
// closest pixels of each pair.
function compassIn(image, canvas) {
  const quarter = { left: Math.floor(canvas.width / 2), top: Math.floor(canvas.height / 2),
                    right: canvas.width, bottom: canvas.height };
  const arrows = {}, all = {};
  for (const colour of ['red', 'green', 'blue']) {
    all[colour] = pixelsOf(image, colour, quarter);
    arrows[colour] = groupNearest(image, groups(image, all[colour]), anchoredCentre(canvas)) ?? [];
  }
  if (Object.values(arrows).some((a) => a.length === 0)) return { arrows, all, centre: null };
  const meetings = [['red', 'green'], ['red', 'blue'], ['green', 'blue']].map(([a, b]) => {
    let best = Infinity, middle = null;
    for (const i of arrows[a]) {
      const [ax, ay] = xy(image, i);
      for (const j of arrows[b]) {
        const [bx, by] = xy(image, j);
        const d = (ax - bx) ** 2 + (ay - by) ** 2;
        if (d < best) { best = d; middle = [(ax + bx) / 2, (ay + by) / 2]; }
      }
    }
    return middle;
  });
  const centre = [0, 1].map((c) => meetings.reduce((s, m) => s + m[c], 0) / 3);
  // Each arrow's tip: its pixel farthest from the centre, as an offset from the centre.
  const tips = {};
  for (const [colour, arrow] of Object.entries(arrows)) {
    let far = -1;
    for (const i of arrow) {
      const [x, y] = xy(image, i);
      const d = Math.hypot(x - centre[0], y - centre[1]);
      if (d > far) { far = d; tips[colour] = [x - centre[0], y - centre[1]]; }
    }
  }
  return { arrows, all, centre, tips };
}

// The two boxes: the two largest groups of the crate's colour.
function boxesIn(image, canvas) {
  return groups(image, pixelsOf(image, 'crate', { right: canvas.width, bottom: canvas.height })).slice(0, 2);
}

const angleOf = ([x, y]) => Math.atan2(y, x);
const turnBetween = (a, b) => {
  const d = Math.abs(angleOf(a) - angleOf(b)) % (2 * Math.PI);
  return (Math.min(d, 2 * Math.PI - d) * 180) / Math.PI;
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (v) => (Array.isArray(v) ? `(${v.map((n) => n.toFixed(1)).join(', ')})` : v.toFixed(1));

// ---- the checks ----

let passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) ++passed; else ++failed;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${detail}`);
}

let server = null, checkedServer = null, browser = null;
async function stop() {
  await browser?.close();
  server?.close();
  checkedServer?.close();
}
// Ends well within ctest's timeout, which would kill this process and leave the browser behind.
const deadline = setTimeout(() => {
  console.log(`FAIL the page test ran to its end: not within 150 s; ${passed} passed, ${failed + 1} failed`);
  stop().finally(() => process.exit(1));
}, 150000);
deadline.unref();
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'])
  process.once(signal, () => {
    console.log(`stopped by ${signal}: ${passed} passed, ${failed} failed so far`);
    stop().finally(() => process.exit(1));
  });

// What the test watches in every page it opens: the time each animation frame's callback takes, timed with
// performance.now around it (the page draws a frame in one), and, counted by name, the calls of WebGL that
// wait for the browser's GPU process to answer.
const probe = `(() => {
  const probe = window.tarnProbe = { frameMs: [], waits: {} };
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    const start = performance.now();
    try { callback(time); } finally { probe.frameMs.push(performance.now() - start); }
  });
  const gl = WebGL2RenderingContext.prototype;
  for (const name of ['getError', 'finish', 'readPixels', 'getBufferSubData', 'clientWaitSync',
                      'checkFramebufferStatus', 'getProgramParameter', 'getShaderParameter',
                      'getUniformLocation', 'getAttribLocation', 'getSyncParameter', 'getQueryParameter']) {
    const call = gl[name];
    gl[name] = function (...args) { probe.waits[name] = (probe.waits[name] ?? 0) + 1; return call.apply(this, args); };
  }
})();`;

async function run() {
  const wasm = statSync(join(folder, 'tarn-web.wasm')).size, js = statSync(join(folder, 'tarn-web.js')).size;
  console.log(`serving ${folder}: tarn-web.wasm ${wasm} bytes, tarn-web.js ${js} bytes`);
  ({ server } = await serveFolder(folder));
  const url = `http://127.0.0.1:${server.address().port}/`;
  browser = await Browser.launch({ width: 800, height: 600 });
  const consoleLines = [];
  browser.onConsole((line) => { consoleLines.push(line); console.log(`  page: ${line}`); });
  await browser.setViewport(800, 600);
  await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: probe });
  mkdirSync(shotFolder, { recursive: true });

  const status = () => browser.evaluate('window.tarnStatus');
  // Waits until the program has drawn this many more frames, so that what an input did is on screen.
  const frames = async (count = 3) => {
    const { frames: now } = await status();
    await browser.waitFor(`window.tarnStatus.frames >= ${now + count} || window.tarnStatus.error`);
  };
  const canvasBox = () => browser.evaluate(`(() => {
    const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, cssWidth: r.width, cssHeight: r.height, width: c.width, height: c.height,
             windowWidth: innerWidth, windowHeight: innerHeight,
             keysTop: document.getElementById('keys').getBoundingClientRect().top,
             keysBottom: document.getElementById('keys').getBoundingClientRect().bottom,
             keys: document.getElementById('keys').textContent };
  })()`);
  const shoot = async (name, clip) => {
    const image = await browser.screenshot(clip);
    writeFileSync(join(shotFolder, `${name}.png`), image.png);
    return image;
  };
  // Screenshots until what measure reads of them stops changing: a snap's turn or a ghosting has ended.
  const steady = async (name, measure) => {
    let previous = null;
    for (let tries = 0; tries < 50; ++tries) {
      await frames(2);
      const image = await shoot(name);
      const now = JSON.stringify(measure(image));
      if (now === previous) return image;
      previous = now;
    }
    throw new Error(`${name}: the picture did not come to rest`);
  };
  // The probe's readings over the next frames.
  const sample = async (count) => {
    await browser.evaluate('window.tarnProbe.frameMs.length = 0, window.tarnProbe.waits = {}, 0');
    await frames(count);
    return browser.evaluate('window.tarnProbe');
  };
  const compassReading = (canvas) => (image) => {
    const now = compassIn(image, canvas);
    return [now.all.red.length, now.all.green.length, now.all.blue.length, now.centre, now.tips];
  };

  // The first frame: the scene and the compass in its corner, the canvas filling the window above the key line.
  const started = Date.now();
  await browser.navigate(url);
  await browser.waitFor('window.tarnStatus.frames > 0 || window.tarnStatus.error');
  const firstFrameMs = Date.now() - started;
  const error = (await status()).error;
  if (error) throw new Error(`the page failed: ${error}`);
  console.log(`first frame ${firstFrameMs} ms after navigating`);
  await frames(3);
  let canvas = await canvasBox();
  check('the canvas fills the window above the key line',
    canvas.left === 0 && canvas.top === 0 && canvas.cssWidth === 800 && canvas.width === 800 &&
      canvas.cssHeight === canvas.keysTop && canvas.height === canvas.cssHeight && canvas.keysBottom <= 600 &&
      /F/.test(canvas.keys) && /drag/.test(canvas.keys),
    `canvas ${canvas.width} x ${canvas.height} at (${canvas.left}, ${canvas.top}), key line ${canvas.keysTop}..${canvas.keysBottom}`);

  // A frame's drawing at this size, once the first frames have made the page's programs and buffers; none
  // of the frames asks WebGL anything that waits for the GPU process.
  await frames(30);
  const steadyFrames = await sample(60);
  const { drawMs: pageDrawMs } = await status();
  const { frameMs } = steadyFrames;
  console.log(`a frame's drawing at ${canvas.width} x ${canvas.height}: median ${fmt(median(frameMs))} ms, ` +
    `${fmt(Math.min(...frameMs))} to ${fmt(Math.max(...frameMs))} ms over ${frameMs.length} frames ` +
    `(performance.now around each animation frame); the page's own smoothed reading ${pageDrawMs.toFixed(2)} ms`);
  check('the page\'s frames ask WebGL nothing that waits for the GPU process',
    frameMs.length >= 60 && Object.keys(steadyFrames.waits).length === 0,
    `${frameMs.length} frames; ${JSON.stringify(steadyFrames.waits)}`);
  const first = await shoot('1-first-frame');
  const boxes = boxesIn(first, canvas);
  const compass = compassIn(first, canvas);
  const offset = compass.centre && [canvas.width - compass.centre[0], canvas.height - compass.centre[1]];
  check('the first frame shows the two boxes',
    boxes.length === 2 && boxes[1].length > 1000,
    `crate-coloured groups of ${boxes.map((b) => b.length).join(' and ')} pixels`);
  check('the first frame shows the compass in the bottom-right corner',
    compass.centre !== null && Object.values(compass.arrows).every((a) => a.length > 50) &&
      offset[0] > 0 && offset[1] > 0 && offset[0] < canvas.width / 4 && offset[1] < canvas.height / 4,
    compass.centre ? `arrows of ${['red', 'green', 'blue'].map((c) => compass.arrows[c].length).join(', ')} pixels meet ` +
      `${fmt(offset)} from the corner` : 'no compass arrows in the bottom-right quarter');

  // At every size of the window and device pixel ratio of the screen, the compass keeps one size in
  // logical pixels, wholly inside the canvas, an arrow and a letter of each colour. Its pixels are those
  // that C takes away; only the canvas's bottom-right corner is shot, which the compass cannot leave
  // unseen: it would touch the shot's edge.
  const corner = 240, edge = 8;
  const reaches = [];
  const sizesStarted = Date.now();
  await browser.key(' '); // the wave stands still, so that only the compass changes
  for (const [width, height] of [[480, 360], [1000, 700], [1920, 1080]]) {
    for (const ratio of [1, 2, 3]) {
      const name = `${width}x${height} at ${ratio}`;
      await browser.setViewport(width, height, ratio);
      await browser.waitFor(`window.tarnStatus.width === ${width * ratio}`);
      await frames(1);
      const box = await canvasBox();
      const clip = { x: box.cssWidth - corner, y: box.cssHeight - corner, width: corner, height: corner };
      const shown = await shoot(`1-compass-${width}x${height}-${ratio}`, clip);
      await browser.key('c');
      await frames(1);
      const hidden = await shoot(`1-compass-${width}x${height}-${ratio}-hidden`, clip);
      await browser.key('c');
      const changed = new Set();
      let left = Infinity, top = Infinity, right = -1, bottom = -1;
      for (let i = 0; i < shown.width * shown.height; ++i) {
        if (shown.pixels.compare(hidden.pixels, i * 4, i * 4 + 3, i * 4, i * 4 + 3) === 0) continue;
        changed.add(i);
        const [x, y] = xy(shown, i);
        left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
      // Its centre, 80 logical pixels from the corner.
      const centre = [shown.width - 80 * ratio, shown.height - 80 * ratio];
      // The letters of X and Y: what their colours show apart from the arrow, the group nearest the centre.
      // (In this view the Z arrow points nearly at the viewer and its letter lies on its head; it is
      // looked for in the view from +X below.)
      const letters = ['red', 'green'].map((colour) => {
        const found = groups(shown, pixelsOf(shown, colour).filter((i) => changed.has(i)));
        const arrow = groupNearest(shown, found, centre);
        return found.filter((group) => group !== arrow).reduce((sum, group) => sum + group.length, 0);
      });
      // Antialiased: along the X arrow's edge some pixels blend its red with what lies behind, where a
      // single sample a pixel gives the one or the other.
      const red = (i) => colours.red(shown.pixels[i * 4], shown.pixels[i * 4 + 1], shown.pixels[i * 4 + 2]);
      let edges = 0, blended = 0;
      for (const i of changed) {
        const [x, y] = xy(shown, i);
        if (red(i) || x === 0 || y === 0 || x + 1 === shown.width || y + 1 === shown.height ||
            ![i - 1, i + 1, i - shown.width, i + shown.width].some(red)) continue;
        ++edges;
        const [r, g, b] = shown.pixels.subarray(i * 4, i * 4 + 3);
        if (!['red', 'green', 'blue'].some((c) => colours[c](r, g, b)) && r > hidden.pixels[i * 4]) ++blended;
      }
      const inside = right >= 0 && left >= edge * ratio && top >= edge * ratio &&
        right < shown.width - edge * ratio && bottom < shown.height - edge * ratio;
      // Its extent: how far it reaches from its centre, in logical pixels.
      let reach = 0;
      for (const i of changed) {
        const [x, y] = xy(shown, i);
        reach = Math.max(reach, Math.hypot(x + 0.5 - centre[0], y + 0.5 - centre[1]) / ratio);
      }
      if (right >= 0) reaches.push(reach);
      check(`at ${name} the compass stands whole inside the canvas with its X and Y letters, its edges smooth`,
        shown.width === corner * ratio && inside && reach <= 64 + 1.5 && letters.every((n) => n >= 6 * ratio * ratio) &&
          edges > 20 && blended > edges / 4,
        right < 0 ? 'no compass pixels' : `pixels ${left}..${right} x ${top}..${bottom} of a ${shown.width} x ` +
          `${shown.height} corner; letters of ${letters.join(', ')} pixels; reach ${fmt(reach)} logical pixels; ` +
          `${blended} of ${edges} pixels along the red arrow blended`);
    }
  }
  const spread = Math.max(...reaches) - Math.min(...reaches);
  check('the compass keeps its extent in logical pixels at every size and ratio',
    reaches.length === 9 && spread <= 2, `reaches ${reaches.map(fmt).join(' ')}; spread ${fmt(spread)}`);
  await browser.key(' ');
  await browser.setViewport(800, 600);
  await browser.waitFor('window.tarnStatus.width === 800');
  await frames();
  console.log(`the compass at every size and ratio: ${Date.now() - sizesStarted} ms`);

  // F: one box fades, its twin stays as it was.
  await browser.key('f');
  await frames();
  const faded = await shoot('2-after-f');
  const changes = boxes.map((box) => {
    const before = meanColour(first, box), after = meanColour(faded, box);
    return Math.max(...before.map((c, i) => Math.abs(c - after[i])));
  });
  check('F fades one box and not its twin',
    changes.filter((c) => c > 10).length === 1 && changes.filter((c) => c < 1.5).length === 1,
    `largest change of the boxes' mean colours ${changes.map(fmt).join(' and ')}`);

  // C hides the compass, a second C shows it again where it was.
  await browser.key('c');
  await frames();
  const hidden = compassIn(await shoot('3-compass-hidden'), canvas);
  await browser.key('c');
  await frames();
  const shown = compassIn(await shoot('3-compass-shown'), canvas);
  const hiddenCount = hidden.all.red.length + hidden.all.green.length + hidden.all.blue.length;
  check('C hides the compass and shows it again in its place',
    hiddenCount === 0 && shown.centre !== null &&
      Math.hypot(shown.centre[0] - compass.centre[0], shown.centre[1] - compass.centre[1]) < 1,
    `${hiddenCount} compass pixels while hidden, then centre ${shown.centre ? fmt(shown.centre) : 'missing'}`);

  // G ghosts everything but the pillars and the compass over a second; a second G restores it.
  const glass = pixelsOf(first, 'glass', { right: canvas.width, bottom: canvas.height });
  const ghostReading = (image) => [...boxes, glass].map((pixels) => meanColour(image, pixels).map(Math.round));
  const largestChange = (a, b, pixels) => Math.max(...meanColour(a, pixels).map((v, i) => Math.abs(v - meanColour(b, pixels)[i])));
  const beforeGhost = await shoot('4-before-ghost');
  await browser.key('g');
  const ghosted = await steady('4-ghosted', ghostReading);
  await browser.key('g');
  const restored = await steady('4-restored', ghostReading);
  const ghostChanges = boxes.map((box) => largestChange(beforeGhost, ghosted, box));
  const restoreChanges = boxes.map((box) => largestChange(beforeGhost, restored, box));
  const glassChange = largestChange(beforeGhost, ghosted, glass);
  const compassKept = JSON.stringify(compassReading(canvas)(beforeGhost)) === JSON.stringify(compassReading(canvas)(ghosted));
  check('G ghosts the boxes and spares the pillars and the compass; a second G restores them',
    glass.length > 1000 && ghostChanges.every((c) => c > 10) && glassChange < 1.5 && compassKept &&
      restoreChanges.every((c) => c < 1.5),
    `boxes' mean colours change ${ghostChanges.map(fmt).join(' and ')} ghosted, ${restoreChanges.map(fmt).join(' and ')} ` +
      `restored; the pillars' ${fmt(glassChange)}; the compass ${compassKept ? 'the same' : 'changed'}`);

  // A switches the pillars' manual alpha on, a second A off again: the pillars as they were.
  await browser.key('a');
  await frames();
  const clear = await shoot('4-pillars-alpha');
  await browser.key('a');
  await frames();
  const opaque = await shoot('4-pillars-opaque');
  const alphaChange = largestChange(restored, clear, glass), alphaRestore = largestChange(restored, opaque, glass);
  check('A makes the pillars see-through and a second A opaque again',
    alphaChange > 10 && alphaRestore < 1.5,
    `the pillars' mean colour changes ${fmt(alphaChange)}, then ${fmt(alphaRestore)} from the first`);

  // Space stops the line's wave, a second Space starts it again.
  const sameCanvas = (a, b) => {
    for (let y = 0; y < canvas.height; ++y)
      if (a.pixels.compare(b.pixels, y * a.width * 4, (y * a.width + canvas.width) * 4,
                           y * b.width * 4, (y * b.width + canvas.width) * 4) !== 0) return false;
    return true;
  };
  await browser.key(' ');
  await frames();
  const paused = await shoot('4-paused');
  await frames(10);
  const stillPaused = await shoot('4-still-paused');
  await browser.key(' ');
  await frames(10);
  const moving = await shoot('4-moving');
  check('Space stops the wave and a second Space lets it move',
    sameCanvas(paused, stillPaused) && !sameCanvas(stillPaused, moving),
    `paused frames ${sameCanvas(paused, stillPaused) ? 'alike' : 'differ'}, then ` +
      `${sameCanvas(stillPaused, moving) ? 'alike' : 'differ'} after the second Space`);

  // H prints the keys on the console.
  const linesBefore = consoleLines.length;
  await browser.key('h');
  await frames();
  const help = consoleLines.slice(linesBefore);
  check('H prints the keys on the console, without the window\'s P and Esc',
    help.some((l) => /ghost/.test(l)) && help.some((l) => /wheel/.test(l)) && !help.some((l) => /\bEsc\b|PNG/.test(l)),
    `${help.length} console lines after H`);

  // The wheel towards the screen brings the camera nearer: the boxes grow.
  const boxPixels = (image) => pixelsOf(image, 'crate', { right: canvas.width, bottom: canvas.height }).length;
  const beforeZoom = boxPixels(faded);
  await browser.wheel(canvas.width / 2, canvas.height / 2, -300);
  await frames();
  const zoomed = await shoot('5-zoomed');
  const afterZoom = boxPixels(zoomed);
  check('the wheel zooms in', afterZoom > beforeZoom * 1.2, `crate-coloured pixels ${beforeZoom} -> ${afterZoom}`);

  // A drag across the canvas turns the view: the boxes move and the compass turns with the camera.
  const beforeDrag = compassIn(zoomed, canvas), boxesBeforeDrag = boxesIn(zoomed, canvas);
  await browser.drag(canvas.width * 0.35, canvas.height * 0.5, canvas.width * 0.35 + 160, canvas.height * 0.5 + 40);
  await frames();
  const dragged = await shoot('6-dragged');
  const afterDrag = compassIn(dragged, canvas), boxesAfterDrag = boxesIn(dragged, canvas);
  const redTurn = afterDrag.centre ? turnBetween(beforeDrag.tips.red, afterDrag.tips.red) : 0;
  const blueTurn = afterDrag.centre ? turnBetween(beforeDrag.tips.blue, afterDrag.tips.blue) : 0;
  const moved = boxesAfterDrag.length === 2 ? Math.min(...boxesBeforeDrag.map((b) => {
    const [x, y] = centroid(zoomed, b);
    return Math.min(...boxesAfterDrag.map((a) => { const [ax, ay] = centroid(dragged, a); return Math.hypot(ax - x, ay - y); }));
  })) : 0;
  check('a drag turns the view and the compass with it',
    redTurn > 10 && blueTurn > 10 && moved > 10,
    `red arrow turned ${fmt(redTurn)} deg, blue ${fmt(blueTurn)} deg; the boxes moved at least ${fmt(moved)} px`);

  // A click on the X arrow: after the snap, the view from +X: Y points up, Z to the left, and X at the viewer,
  // seen head-on: the X arrow and its letter stand over the centre, and the Z letter apart from its arrow.
  const red = afterDrag.arrows.red;
  const solid = (i) => solidIn(dragged, 'red', i);
  // The solid red pixel farthest out: on the arrow's head, away from where the arrows cross.
  let target = null, far = -1;
  for (const i of red.filter(solid)) {
    const [x, y] = xy(dragged, i);
    const d = Math.hypot(x - afterDrag.centre[0], y - afterDrag.centre[1]);
    if (d > far) { far = d; target = [x, y]; }
  }
  if (!target) throw new Error('no solid red pixel of the X arrow to click');

  // The pointer resting on the X arrow brightens it, and only it; moved off the compass, or out of the
  // canvas, it leaves every pixel of the canvas as it was. The wave stands still meanwhile.
  const brightening = (before, after) => {
    let changed = 0, brighter = 0, outside = 0;
    for (let y = 0; y < canvas.height; ++y)
      for (let x = 0; x < canvas.width; ++x) {
        const i = (y * before.width + x) * 4, p = before.pixels, q = after.pixels;
        if (p[i] === q[i] && p[i + 1] === q[i + 1] && p[i + 2] === q[i + 2]) continue;
        ++changed;
        if (q[i] + q[i + 1] + q[i + 2] > p[i] + p[i + 1] + p[i + 2]) ++brighter;
        if (Math.hypot(x - afterDrag.centre[0], y - afterDrag.centre[1]) > 80) ++outside;
      }
    return { changed, brighter, outside };
  };
  const offCompass = [canvas.width * 0.35, canvas.height * 0.5];
  await browser.key(' ');
  await browser.mouse('mouseMoved', ...offCompass);
  await frames();
  const resting = await shoot('6-hover-none');
  const hoverChecks = [];
  for (const away of ['off the compass', 'out of the canvas']) {
    await browser.mouse('mouseMoved', target[0], target[1]);
    await frames();
    const hovered = await shoot(`6-hover-x-${away.split(' ').pop()}`);
    const lit = brightening(resting, hovered);
    const redBefore = pixelsOf(resting, 'red', { right: canvas.width, bottom: canvas.height }).length;
    const redAfter = pixelsOf(hovered, 'red', { right: canvas.width, bottom: canvas.height }).length;
    if (away === 'off the compass') await browser.mouse('mouseMoved', ...offCompass);
    else await browser.evaluate(`document.getElementById('canvas').dispatchEvent(new MouseEvent('mouseleave'))`);
    await frames();
    const after = await shoot(`6-hover-left-${away.split(' ').pop()}`);
    hoverChecks.push({ away, lit, redBefore, redAfter, restored: sameCanvas(resting, after) });
  }
  await browser.key(' ');
  for (const { away, lit, redBefore, redAfter, restored } of hoverChecks)
    check(`the pointer on the X arrow brightens it, and moved ${away} restores every pixel`,
      lit.changed > 50 && lit.brighter === lit.changed && lit.outside === 0 && redAfter < redBefore / 2 && restored,
      `${lit.changed} pixels changed, ${lit.brighter} brighter, ${lit.outside} away from the compass; red pixels ` +
        `${redBefore} -> ${redAfter}; ${restored ? 'restored' : 'not restored'} after moving ${away}`);
  await browser.click(target[0], target[1]);
  const fromX = await steady('7-view-from-x', compassReading(canvas));
  const snapped = compassIn(fromX, canvas);
  const c = snapped.centre;
  const { red: stub, green: up, blue: left } = snapped.tips ?? {};
  const length = (tip) => Math.hypot(tip[0], tip[1]);
  const anchored = anchoredCentre(canvas);
  const onCentre = c ? Math.hypot(...centroid(fromX, snapped.arrows.red).map((v, k) => v - anchored[k])) : Infinity;
  const zLetter = c ? groups(fromX, snapped.all.blue).filter((group) => group !== snapped.arrows.blue)
    .reduce((sum, group) => sum + group.length, 0) : 0;
  check('a click on the X arrow ends on the view from +X',
    c !== null && turnBetween(up, [0, -1]) < 5 && turnBetween(left, [-1, 0]) < 5 && length(up) > 15 &&
      length(left) > 15 && length(stub) < 0.8 * Math.min(length(up), length(left)) && onCentre < 3 && zLetter >= 6,
    `clicked (${target.join(', ')}); tips from the centre: Y ${fmt(up ?? [NaN, NaN])}, Z ${fmt(left ?? [NaN, NaN])}, ` +
      `X ${fmt(stub ?? [NaN, NaN])}; the X pixels' middle ${fmt(onCentre)} px from the anchored centre; a Z letter of ${zLetter} pixels`);

  // Resizing the page: the canvas follows, the compass keeps its offset from the corner.
  const cornerOffset = [canvas.width - c[0], canvas.height - c[1]];
  for (const [width, height] of [[1000, 700], [640, 480]]) {
    await browser.setViewport(width, height);
    await browser.waitFor(`window.tarnStatus.width === ${width}`);
    await frames();
    canvas = await canvasBox();
    const resized = compassIn(await shoot(`8-resized-${width}x${height}`), canvas);
    const now = resized.centre && [canvas.width - resized.centre[0], canvas.height - resized.centre[1]];
    const drift = now ? Math.hypot(now[0] - cornerOffset[0], now[1] - cornerOffset[1]) : Infinity;
    check(`resized to ${width} x ${height}, the compass keeps its offset from the corner`,
      canvas.width === width && canvas.cssHeight === canvas.keysTop && canvas.height === canvas.cssHeight && drift <= 2,
      `canvas ${canvas.width} x ${canvas.height}; offset ${now ? fmt(now) : 'missing'} against ${fmt(cornerOffset)}`);
  }

  // On a screen of two device pixels a CSS pixel the canvas draws in device pixels, and a click on the Y
  // arrow, given in CSS pixels, still finds it: the view from +Y, with Y at the viewer.
  await browser.setViewport(640, 480, 2);
  await browser.waitFor('window.tarnStatus.width === 1280');
  await frames();
  canvas = await canvasBox();
  const sharp = await shoot('8-high-dpi');
  const beforeY = compassIn(sharp, canvas);
  const green = beforeY.arrows.green.filter((i) => solidIn(sharp, 'green', i));
  let yTarget = null;
  for (const i of green) {
    const [x, y] = xy(sharp, i);
    if (!yTarget || Math.hypot(x - beforeY.centre[0], y - beforeY.centre[1]) >
        Math.hypot(yTarget[0] - beforeY.centre[0], yTarget[1] - beforeY.centre[1])) yTarget = [x, y];
  }
  if (!yTarget) throw new Error('no solid green pixel of the Y arrow to click');
  await browser.click(yTarget[0] / 2, yTarget[1] / 2);
  const fromY = compassIn(await steady('8-high-dpi-view-from-y', compassReading(canvas)), canvas);
  const tipLength = (tip) => (tip ? Math.hypot(tip[0], tip[1]) : NaN);
  const [yStub, xArm, zArm] = ['green', 'red', 'blue'].map((colour) => tipLength(fromY.tips?.[colour]));
  check('at two device pixels a CSS pixel the canvas is sharp and a click on the Y arrow views from +Y',
    canvas.width === 2 * canvas.cssWidth && canvas.height === 2 * canvas.cssHeight && fromY.centre !== null &&
      yStub < 0.8 * Math.min(xArm, zArm) && Math.min(xArm, zArm) > 30,
    `canvas ${canvas.width} x ${canvas.height} for ${canvas.cssWidth} x ${canvas.cssHeight} CSS pixels; clicked ` +
      `(${yTarget.map((v) => v / 2).join(', ')}); arms from the centre: Y ${fmt(yStub)}, X ${fmt(xArm)}, Z ${fmt(zArm)}`);

  const { drawMs, intervalMs } = await status();
  console.log(`frame time: ${drawMs.toFixed(2)} ms drawing, ${intervalMs.toFixed(2)} ms between frames`);

  // The page test's checking build asks for GL errors at the end of each viewport, and a GL error that a
  // call made ends the frames with a message naming it in place of the canvas.
  ({ server: checkedServer } = await serveFolder(checkedFolder));
  await browser.setViewport(800, 600);
  await browser.navigate(`http://127.0.0.1:${checkedServer.address().port}/`);
  await browser.waitFor('window.tarnStatus.frames > 3 || window.tarnStatus.error');
  const checking = await sample(10);
  const errorBefore = (await status()).error;
  await browser.evaluate(`document.getElementById('canvas').getContext('webgl2').bindBuffer(0x1234, null), 0`);
  await frames(30); // or until the error ends them
  const planted = await browser.evaluate(`(() => {
    const m = document.getElementById('message');
    return { error: window.tarnStatus.error, canvas: !!document.getElementById('canvas'), text: m ? m.textContent : '' };
  })()`);
  await shoot('9-planted-gl-error');
  check('the checking build asks for GL errors each frame and shows a planted one in place of the canvas',
    errorBefore === null && (checking.waits.getError ?? 0) >= checking.frameMs.length && checking.frameMs.length >= 10 &&
      /GL_INVALID_ENUM/.test(planted.error) && /viewport/.test(planted.error) && !planted.canvas &&
      planted.text === planted.error,
    `${checking.waits.getError ?? 0} glGetError in ${checking.frameMs.length} frames; then "${planted.error}", ` +
      `canvas ${planted.canvas ? 'still there' : 'gone'}`);

  // Without WebGL 2 a message stands in place of the canvas.
  await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: `
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
    };` });
  await browser.navigate(url);
  const fallback = await browser.evaluate(`(() => {
    const m = document.getElementById('message');
    return { canvas: !!document.getElementById('canvas'), text: m ? m.textContent : '',
             shown: m ? m.getBoundingClientRect().height > 0 : false,
             program: [...document.scripts].some((s) => /tarn-web\\.js/.test(s.src)) };
  })()`);
  await shoot('9-no-webgl2');
  check('without WebGL 2 a message replaces the canvas',
    !fallback.canvas && fallback.shown && /WebGL 2/.test(fallback.text) && !fallback.program,
    `canvas ${fallback.canvas ? 'still there' : 'gone'}, message "${fallback.text}"`);
}

try {
  await run();
} catch (error) {
  check('the page test ran to its end', false, error.message);
} finally {
  await stop();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
