// AnchoredCompass is a Compass pinned to a corner of its camera's viewport: at the start of every frame it
// reads its pixel from the anchor and the viewport's size at that moment, so that it keeps its offset from
// the corner through every resize, from the first frame after building on and in the first frame after
// each resize. The anchor's offsets count in logical pixels: the pixel is the offset times the device pixel
// ratio from the corner (rounded to a whole pixel without a pixel size). Given a pixel size, it also keeps
// one radius on the screen and stays whole inside the viewport. Everything else is the Compass's: build
// it, give it a camera and a depth, show and hide it the same way.
//
// Built by create, it also hangs three handles on its node in its first frame: smaller, paler arrowheads
// at the negative ends of the axes, entities compass name + "NegativeXHandle" (and Y, Z) with the
// material "Examples/Compass", so that a view from -X, -Y or -Z is one click away (CompassPicker::pickView).
// They are listed by getEntities, count in the sized radius, and go when the compass that hung them is
// destroyed or with their scene manager; after destory they stay, detached, until then. A copy hangs none
// of its own and takes none down.
//
// A highlight draws one part brighter, the arrow of a positive view or the handle of a negative one, for
// the part under the pointer, say: its vertex colours are mixed toward white in its vertex buffer.
#pragma once

#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/Compass.h>
#include <TarnExtension/ScreenAnchor.h>

#include <memory>
#include <optional>
#include <vector>

namespace Tarn {

class TARN_EXTENSION_EXPORT AnchoredCompass : public Compass {
public:
    AnchoredCompass() = default;
    explicit AnchoredCompass(const ScreenAnchor& anchor);

    // Takes effect at the next frame. The anchor decides the pixel: one given to setScreenPosition holds
    // only until then.
    void setAnchor(const ScreenAnchor& anchor);
    const ScreenAnchor& getAnchor() const { return anchor; }

    // The radius, in logical pixels, that the arrows and letters keep in every frame whatever the
    // viewport's size, the camera's field of view and the compass's orientation; 0, the default, leaves
    // the compass its built scale and the depth given to setScreenDepth. Throws ERR_INVALIDPARAMS, keeping
    // the size, for one that is negative or not finite.
    // Sized, the compass keeps the depth given and takes the scale that draws all it holds (each entity's
    // bounding sphere, each billboard's quad, its letters growing with the scale as built) within that
    // radius of its centre pixel, shrunk to half the viewport's smaller side when that is less; its centre
    // is moved inward from the anchor as far as it takes to stay whole inside the viewport, and it is
    // turned as if seen head-on along the line of sight through its centre. Set back to 0, the built
    // scale and letter sizes return and it turns as a Compass again.
    void setPixelSize(Real logicalRadius);
    Real getPixelSize() const { return pixelSize; }
    // Device pixels per logical pixel (a high-DPI screen has more than 1): the anchor's offsets and the
    // pixel size count in logical pixels. 1 at first. Throws ERR_INVALIDPARAMS, keeping the ratio, for one
    // that is not positive and finite.
    void setDevicePixelRatio(Real ratio);
    Real getDevicePixelRatio() const { return devicePixelRatio; }

    // Puts the compass's pixel on the anchor for the camera's viewport as it is now (nothing without a
    // camera, none set or destroyed, or a viewport), then places and turns the node as Compass does, and,
    // with a pixel size, sizes, moves and turns it as setPixelSize says. Allocates nothing, except in the
    // first frame of a building, which hangs the handles, and in its first sized frame, which reads what
    // the node holds. Throws what the engine throws for a handle's taken name.
    bool frameStarted(const FrameEvent& event) override;

    // Draws the part of that view brighter, its vertex colours mixed highlightMix of the way toward white
    // (alpha kept), and gives the part brightened before, if any, back the very bytes it had; none gives
    // every part back its own. The bytes are written once, here, never in a frame; the same view again
    // changes nothing. A part that does not stand yet (before building, or a handle before the first frame)
    // is brightened once the first frame after building hangs the handles. Nothing is brightened without a
    // building of create standing: after destory the view is kept and no part changes, and a part whose
    // entity, mesh or scene manager has gone meanwhile is neither written nor given back. A copy starts
    // with no highlight and gives back none of the compass it copies; an assignment gives back the
    // target's and starts it with none, and a compass destroyed gives back its own. Let one of the compasses sharing a
    // building highlight: two that brighten the same part brighten it twice.
    void setHighlight(std::optional<ViewAxis> view);
    std::optional<ViewAxis> getHighlight() const { return highlight.view; }
    static constexpr float highlightMix = 0.45f;

private:
    // The handles a compass hung, which only it takes down: a copy starts with none, and an assignment
    // keeps the target's own, to look at the building it then refers to in the next frame.
    class TARN_EXTENSION_EXPORT Handles {
    public:
        Handles() = default;
        Handles(const Handles&) {}
        // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it copies nothing, from itself neither
        Handles& operator=(const Handles&)
        {
            settled = false;
            return *this;
        }
        ~Handles();

        // Whether hang has looked at the building standing since the compass was made or assigned to.
        bool isSettled() const { return settled; }
        // Hangs them on the node: a node built by createbyMesh, or whose handles another compass (a copy)
        // hung, gets none from this one.
        void hang(SceneNode& node, const String& compassName);

    private:
        bool settled = false;
        struct Handle {
            Entity* entity;
            // Expired once the entity is destroyed, with its scene manager for one.
            std::weak_ptr<const void> lifetime;
        };
        std::vector<Handle> hung;
    };

    // A letter set and its size as built.
    struct Letters {
        BillboardSet* set;
        // Expired once the set is destroyed, which a caller may do while the compass stands.
        std::weak_ptr<const void> lifetime;
        Real width, height;
    };
    // The frame in logical pixels, for a pixel size or a ratio other than 1, in a viewport of that size.
    bool startScaledFrame(const FrameEvent& event, const Camera& live, int width, int height);
    // Reads what the node holds as built: its scale, its letters and the radius it reaches at scale 1.
    void measure(SceneNode& node);
    // Gives the node that scale and its letters the size that keeps their proportion to it as built.
    void applyScale(SceneNode& node, Real scale) const;

    // The part brightened: the colours of each of its vertex buffers as they were before.
    class TARN_EXTENSION_EXPORT Highlight {
    public:
        Highlight() = default;
        Highlight(const Highlight&) {}
        // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it copies nothing, from itself neither
        Highlight& operator=(const Highlight&)
        {
            restore();
            view.reset();
            return *this;
        }
        Highlight(Highlight&&) = delete;
        Highlight& operator=(Highlight&&) = delete;
        ~Highlight() { restore(); }

        // Gives the buffers still alive their bytes back and forgets them.
        void restore();
        // Brightens that entity's colours, remembering them; a part restored first.
        void brighten(const Entity& part);

        std::optional<ViewAxis> view;

    private:
        struct Saved {
            // Expired once the mesh holding the buffer is gone.
            std::weak_ptr<HardwareVertexBuffer> buffer;
            std::vector<unsigned char> bytes;
        };
        std::vector<Saved> saved;
    };
    // Restores what is brightened and brightens the part of the view wanted, if it stands.
    void relight();

    ScreenAnchor anchor;
    Real pixelSize = 0;
    Real devicePixelRatio = 1;
    // The node measure read, null until then; the rest is what it read there.
    const SceneNode* measured = nullptr;
    Real builtScale = 1;
    Real contentRadius = 0;
    std::vector<Letters> letters;
    Handles handles;
    Highlight highlight;
};

} // namespace Tarn
