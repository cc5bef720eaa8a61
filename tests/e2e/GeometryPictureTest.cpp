// Pictures of the custom geometry: a Line3D strip moved point by point, and a mesh that a
// QuickStreamOperation builds from plain arrays.
#include "PictureFixture.h"

#include <TarnExtension/Line3D.h>
#include <TarnExtension/QuickStreamOperation.h>

#include <cmath>
#include <vector>

using namespace Tarn;
using namespace TarnTest;

namespace {

class GeometryPictureTest : public PictureFixture {
protected:
    static bool white(const std::array<int, 4>& p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }

    // Every column (or row, for a steep segment) strictly between the seen ends of a segment has a white
    // pixel where the segment crosses it; in its middle half, away from the neighbouring segments, a pixel
    // 4 steps to the side is not white.
    ::testing::AssertionResult covers(const Vector3& from, const Vector3& to) const
    {
        const auto [x0, y0] = project(from);
        const auto [x1, y1] = project(to);
        const bool xMajor = std::fabs(x1 - x0) >= std::fabs(y1 - y0);
        const float a0 = xMajor ? x0 : y0, a1 = xMajor ? x1 : y1;
        const int first = static_cast<int>(std::floor(std::min(a0, a1))) + 1;
        const int last = static_cast<int>(std::floor(std::max(a0, a1))) - 1;
        for (int i = first; i <= last; ++i) {
            const float t = (i + 0.5f - a0) / (a1 - a0);
            const int o = static_cast<int>(std::floor(xMajor ? y0 + t * (y1 - y0) : x0 + t * (x1 - x0)));
            bool lit = false;
            for (int d = -1; d <= 1; ++d)
                lit = lit || white(xMajor ? pixel(i, o + d) : pixel(o + d, i));
            if (!lit)
                return ::testing::AssertionFailure() << "nothing drawn at step " << i << " near " << o;
            if (t > 0.25f && t < 0.75f && white(xMajor ? pixel(i, o + 4) : pixel(o + 4, i)))
                return ::testing::AssertionFailure() << "drawn off the line at step " << i;
        }
        return ::testing::AssertionSuccess() << last - first + 1 << " steps";
    }
};

// Vertices of a SimpleRenderable that a QuickStreamOperation feeds.
class StreamedGrid : public SimpleRenderable {
public:
    StreamedGrid()
    {
        streams.PrepareForDevice();
        streams.MakeRenderOperation(renderOperation);
        setMaterial("BaseWhiteNoLighting");
    }
    ~StreamedGrid() override { streams.ReleaseForDevice(); }

    // A square of n x n cells, side 2 * half, corners red, green, blue and white, with 32-bit indexes.
    void build(int n, float half)
    {
        positions.clear();
        colours.clear();
        indexes.clear();
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float u = static_cast<float>(i) / n, v = static_cast<float>(j) / n;
                positions.insert(positions.end(), {(u * 2 - 1) * half, (1 - v * 2) * half, 0});
                const ColourValue c = (ColourValue(1, 0, 0) * (1 - u) + ColourValue(0, 1, 0) * u) * (1 - v) +
                                      (ColourValue(0, 0, 1) * (1 - u) + ColourValue(1, 1, 1) * u) * v;
                colours.push_back(c.getAsRGBA());
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::uint32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                indexes.insert(indexes.end(), {a, c, b, b, c, d});
            }
        const auto count = static_cast<unsigned int>(colours.size());
        streams.StartStream();
        streams.AddNewStream(QSS_POSITION, positions.data(), count);
        streams.AddNewStream(QSS_DIFFUSE, colours.data(), count);
        streams.AddIndexStream(HardwareIndexBuffer::IT_32BIT, indexes.data(),
                               static_cast<unsigned int>(indexes.size()));
        streams.EndStram();
        // The stream set leaves the counts at the buffers' capacities: draw only what this set wrote.
        renderOperation.vertexData->vertexCount = count;
        renderOperation.indexData->indexCount = indexes.size();
        boundingBox.setExtents(Vector3(-half, -half, 0), Vector3(half, half, 0));
    }

    Real getBoundingRadius() const override { return boundingBox.getSize().length() / 2; }
    Real getSquaredViewDepth(const Camera* camera) const override
    {
        return (camera->getDerivedPosition() - getWorldPosition()).squaredLength();
    }
    const Quaternion& getWorldOrientation() const override { return Quaternion::IDENTITY; }
    const Vector3& getWorldPosition() const override { return Vector3::ZERO; }

private:
    QuickStreamOperation streams;
    std::vector<float> positions;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint32_t> indexes;
};

} // namespace

TEST_P(GeometryPictureTest, LineStripCoversThePixelsBetweenItsPoints)
{
    std::vector<Vector3> points{{-90, -40, 0}, {-40, 50, 0}, {10, -30, -60}, {60, 35, 20}, {100, 0, 0}};
    Line3D line;
    for (const Vector3& p : points)
        line.addPoint(p);
    line.drawLines();
    scene->getRootSceneNode()->createChildSceneNode("lineNode")->attachObject(&line);
    renderFrame();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_TRUE(covers(points[i], points[i + 1])) << "segment " << i;
    EXPECT_TRUE(matchesGolden("line_strip"));

    // Moved point by point, the same buffer draws the new line and the old one is gone.
    const auto [oldX, oldY] = project((points[0] + points[1]) * 0.5f);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = Vector3(points[i].x, -points[i].y * 0.5f, points[i].z);
        line.updatePoint(static_cast<unsigned short>(i), points[i]);
    }
    line.updateLine(&line.getPoint(0));
    renderFrame();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_TRUE(covers(points[i], points[i + 1])) << "moved segment " << i;
    for (int dy = -1; dy <= 1; ++dy)
        EXPECT_TRUE(near(pixel(int(oldX), int(oldY) + dy), bytesOf(BACKGROUND)));

    scene->getRootSceneNode()->getChild(0)->detachObject(&line);
}

// The stream set's vertices and 32-bit indexes reach the picture: a grid coloured by its corners.
TEST_P(GeometryPictureTest, StreamedMeshShowsItsVertexColours)
{
    StreamedGrid grid;
    grid.build(6, 60);
    scene->getRootSceneNode()->createChildSceneNode("gridNode")->attachObject(&grid);
    renderFrame();
    const struct {
        Vector3 at;
        ColourValue colour;
    } corners[] = {
        {{-58, 58, 0}, {1, 0, 0}}, {{58, 58, 0}, {0, 1, 0}}, {{-58, -58, 0}, {0, 0, 1}}, {{58, -58, 0}, {1, 1, 1}}};
    for (const auto& corner : corners) {
        const auto [x, y] = project(corner.at);
        EXPECT_TRUE(near(pixel(int(x), int(y)), bytesOf(corner.colour), 12)) << corner.at.x << ", " << corner.at.y;
    }
    EXPECT_TRUE(matchesGolden("streamed_grid"));

    // Built again smaller, the same buffers draw only the new grid.
    grid.build(2, 30);
    renderFrame();
    const auto [x, y] = project(Vector3(50, 50, 0));
    EXPECT_TRUE(near(pixel(int(x), int(y)), bytesOf(BACKGROUND)));
    const auto [cx, cy] = project(Vector3(0, 0, 0));
    EXPECT_TRUE(near(pixel(int(cx), int(cy)), bytesOf(ColourValue(0.5f, 0.5f, 0.5f)), 6));

    scene->getRootSceneNode()->getChild(0)->detachObject(&grid);
}

TARN_PICTURE_TEST_SUITE(GeometryPictureTest);
