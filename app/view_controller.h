// What the main window does with the commands that change what is shown: the arrangement, the zoom
// and the fits, the delayed full-quality re-render, the swap and the view toggles. It holds the
// display state and reaches the windows only through ViewHost, so it runs and is tested without a
// display.
#pragma once

#include <optional>

#include "app/undo_history.h"
#include "stereo/pair_document.h"
#include "stereo/stereo_mode.h"

namespace orv {

// The arrangement and its sub-types.
struct Arrangement {
    StereoMode mode = StereoMode::SideBySide;
    int greyPair = 0;    // 0 red/cyan, 1 red/green, 2 red/blue, 3 yellow/blue
    int colourKind = 0;  // 0 colour ... 6 Dubois

    bool operator==(const Arrangement&) const = default;
};

// The arrangement an arrangement command selects from `current`; nothing for any other command.
std::optional<Arrangement> ArrangementForCommand(int id, const Arrangement& current);

// The change of the offsets (x, y) an arrow command asks for: 2013..2016 Up, Down, Left, Right by
// `step`, 2079..2082 the same by one pixel (Shift); Left moves the right image right (x grows). Nothing
// for any other command.
std::optional<std::pair<int, int>> OffsetChange(int id, int step);
// The arrow keys' step ("nAdjustv"): 4 when absent or below 1.
int AdjustStepFromSetting(const std::string& text);

// One zoom step in or out, in per cent: in = z x 110 / 100 (plus 1 below 10), out = z x 100 / 110 (at
// least 1); a result from 91 to 109 snaps to 100.
int ZoomIn(int zoom);
int ZoomOut(int zoom);

// The zoom that fits an image of w x h into a client area of clientW x clientH less `margin` on every
// side, for fit mode 1 (the window), 2 (a panorama's height) or 3 (its width); the area is halved
// across the halves the arrangement shows side by side or over/under. Nothing when the area is smaller
// than twice the margin plus 10 pixels either way, or the image is empty.
std::optional<int> FitZoom(int fitMode, StereoMode mode, int clientW, int clientH, int margin, int w, int h);

// The scroll position that keeps the pane's centre on the same picture point across a zoom change.
int KeepCentred(int position, int paneSize, int newZoom, int oldZoom);

// Whether an image of w x h can be shown at `zoom`: the display images stay within 65535 pixels a side
// and a display budget of pixels (a zoom that would not is refused, and the old zoom stays).
bool ZoomShowable(int zoom, int w, int h);

// What the controller asks of the windows.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual int ClientWidth() const = 0;   // the view window's client area
    virtual int ClientHeight() const = 0;
    virtual int PaneSize(int pane, bool horizontal) const = 0;  // an image pane's size
    virtual void Recompose(bool fullQuality) = 0;  // compose the view again and lay out the panes
    virtual void ArmSettleTimer(int milliseconds) = 0;
    virtual void StopSettleTimer() = 0;
    virtual void StoreSetting(const std::string& name, const std::string& value) = 0;
    virtual void ShowFullScreen(bool fullScreen) = 0;  // the view on the whole screen, or back in the window

    enum class Answer { Yes, No, Cancel };
    // A question with Yes and No (and Cancel when asked), texts of the string table.
    virtual Answer Ask(const std::string& text, const std::string& caption, bool withCancel) = 0;
    // Saves the stereo picture as the user chooses; true only when it was written.
    virtual bool SavePicture() = 0;
    virtual void CloseWindow() = 0;
    // The document became a pair or one image (an undone or redone step): menus and toolbar follow.
    virtual void PresentationChanged() = 0;
};

struct DisplayState {
    Arrangement arrangement;
    int zoom = 100;
    int fitMode = 0;  // 0 none, 1 the window, 2 a panorama's height, 3 its width
    bool resample = false;
    int spacing = 0;  // 0, 1, 2
    bool panorama = false;
    bool cursorHidden = false;
    bool navigatorShown = false;
    bool fullScreen = false;
    int dualReference = 0;  // the image a dual full screen is measured on: 1 left, 2 right; 0 one screen
    bool otherScreen = false;  // full screen on another screen than the window's
    int margin = 5;   // around the images in the view ("nWaku")
    int adjustStep = 4;  // pixels an arrow key moves the right image ("nAdjustv")
    int scrollX = 0, scrollY = 0;
};

class ViewController {
public:
    ViewController(PairDocument& document, ViewHost& host) : doc_(document), host_(host) {}

    // Runs a command this controller owns; false for any other command (which it leaves alone).
    bool OnCommand(int id);
    // Whether OnCommand runs `id`, and whether its menu item carries a check mark.
    static bool Handles(int id);
    static bool Checkable(int id);
    // The settle timer's tick: a full-quality re-render once the zoom steps have stopped.
    void OnSettleTick();
    // The mouse wheel: forward zooms in, backward zooms out.
    void OnWheel(int delta) { OnCommand(delta > 0 ? 2004 : 2005); }

    // Whether a menu item carries a check mark: exactly one grey pair and one colour kind, the panorama.
    bool Checked(int id) const;
    // Whether a command can run now (undo with a step to go back to, a rotation with an image ...).
    bool Enabled(int id) const;

    // The first step of closing the window: with unsaved changes, asks whether to save them. False when
    // the window must stay: Cancel, or Yes and the save did not happen.
    bool MayClose();
    // The user asked for every setting to be removed when the window closes.
    bool ClearingSettings() const { return clearSettings_; }
    // An edit the window made (a crop, an alignment): the images as they are become an undo step with
    // the offsets, and the new images and offsets are the document's.
    void ReplaceImages(HDIB left, HDIB right, int offsetX = 0, int offsetY = 0);
    // A new document is shown: its history starts empty and unchanged.
    void DocumentReplaced();
    bool Modified() const { return modified_; }
    // The document was written: nothing is left to save until the next edit.
    void Saved() { modified_ = false; }
    // Grows whenever the document's images change (an edit, undo, redo, an exchange, a new document),
    // so that a view knows when its scaled images are stale.
    int ImagesVersion() const { return imagesVersion_; }
    const UndoHistory& History() const { return history_; }
    UndoHistory& MutableHistory() { return history_; }

    const DisplayState& State() const { return state_; }
    DisplayState& MutableState() { return state_; }

private:
    void SetZoom(int zoom);
    bool Zoom(int id);
    bool Edit(int id);
    void Refit();
    ViewValues CurrentViewValues() const;

    PairDocument& doc_;
    ViewHost& host_;
    DisplayState state_;
    int settleCount_ = 0, settleSeen_ = 0;
    UndoHistory history_;
    bool modified_ = false;
    bool clearSettings_ = false;
    int imagesVersion_ = 0;
};

}  // namespace orv
