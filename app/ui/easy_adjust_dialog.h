// The easy adjustment: each side's rotation, size, barrel and perspectives and the pair's position,
// set with sliders over a live preview of the pair made on small copies of the images; alignment files
// saved and restored. The window applies the values to the full images once, on OK.
#pragma once

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <map>
#include <optional>

#include "align/alignment_file.h"
#include "app/easy_adjust.h"
#include "stereo/pair_document.h"

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace orv {

class EasyAdjustDialog : public QDialog {
public:
    // `values`: where the dialog starts (the sides neutral, the pair's offsets, the last focal length).
    // `popOut`: the variant that makes a pop-out anaglyph, its horizontal perspective page with the
    // shift of each side and the start at 45 degrees.
    EasyAdjustDialog(QWidget* parent, const PairDocument& doc, const AlignmentValues& values, bool popOut = false);
    ~EasyAdjustDialog() override;

    const AlignmentValues& Values() const { return values_; }
    // The slider of a side's value, and of the position (horizontal, vertical).
    QSlider* Slider(bool left, EasyField field) const { return sliders_.at({left, field}); }
    QSlider* Position(bool horizontal) const { return horizontal ? positionH_ : positionV_; }
    QLabel* ValueText(bool left, EasyField field) const { return texts_.at({left, field}); }
    QCheckBox* LinkBox() const { return link_; }
    QCheckBox* FullSizeBox() const { return fullSize_; }
    QCheckBox* EdgesBox() const { return edges_; }
    const QImage& PreviewImage() const { return preview_; }
    QLabel* PreviewLabel() const { return previewLabel_; }
    // Makes the preview now (it is otherwise made once the events of a change have been handled).
    void UpdatePreviewNow();
    // A guide drawn over one side's picture, in the coordinates of that side's copy before its turn;
    // what "Auto Ajust." levels and, with both, lines up. Drawn turned with the picture.
    void SetGuide(bool left, QPoint from, QPoint to);
    // Where the preview at 100 % shows the overlap from (its top-left corner).
    QPoint Scroll() const { return scroll_; }
    void AutoAdjust();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint CopyPoint(bool left, const QPoint& onLabel) const;
    QPoint LabelPoint(bool left, const QPoint& inCopy) const;
    QPoint GuidePoint(bool left, const QPoint& onLabel) const;
    QWidget* SideRows(EasyField field, int minimum, int maximum);
    void Changed(bool left, EasyField field, int value);
    void Show(const AlignmentValues& values);
    void SaveFile();
    void LoadFile();
    QSize ScrollTo(QPoint at);
    // The pictures the preview is made of: the small copies or the full images, edge-detected when
    // asked.
    const HDIB& Picture(bool left, bool full);

    AlignmentValues values_;
    int fullWidth_ = 0, fullHeight_ = 0;
    HDIB leftCopy_, rightCopy_;
    const HDIB* full_[2] = {};  // the pair's images, which outlive the dialog
    HDIB edgeCopies_[2], edgeFull_[2];
    QCheckBox* fullSize_ = nullptr;
    QCheckBox* edges_ = nullptr;
    QPoint scroll_;
    std::optional<QPoint> dragFrom_;
    QImage preview_;
    QLabel* previewLabel_ = nullptr;
    std::map<std::pair<bool, EasyField>, QSlider*> sliders_;
    std::map<std::pair<bool, EasyField>, QLabel*> texts_;
    QSlider* positionH_ = nullptr;
    QSlider* positionV_ = nullptr;
    QLabel* positionText_ = nullptr;
    QSlider* focal_ = nullptr;
    QLabel* focalText_ = nullptr;
    QSpinBox* canvas_ = nullptr;
    QSpinBox* shift_[2] = {};
    QCheckBox* reverse_ = nullptr;
    QCheckBox* link_ = nullptr;
    PreviewShow show_ = PreviewShow::Both;
    bool alternate_ = false;
    bool alternateRight_ = false;
    bool showing_ = false;  // the sliders are being set from values: no change follows
    std::optional<std::pair<QPoint, QPoint>> guides_[2];  // left, right
    bool drawingGuide_ = false;
    QCheckBox* grid_ = nullptr;
    QSpinBox* gridStep_ = nullptr;
    QTimer redraw_;
    QTimer alternation_;
};

}  // namespace orv
