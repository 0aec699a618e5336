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
    const QImage& PreviewImage() const { return preview_; }
    // Makes the preview now (it is otherwise made once the events of a change have been handled).
    void UpdatePreviewNow();
    // A guide drawn over one side's picture, in the coordinates of that side's copy; what "Auto Ajust."
    // levels and, with both, lines up.
    void SetGuide(bool left, QPoint from, QPoint to);
    void AutoAdjust();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint CopyPoint(bool left, const QPoint& onLabel) const;
    QPoint LabelPoint(bool left, const QPoint& inCopy) const;
    QWidget* SideRows(EasyField field, int minimum, int maximum);
    void Changed(bool left, EasyField field, int value);
    void Show(const AlignmentValues& values);
    void SaveFile();
    void LoadFile();

    AlignmentValues values_;
    int fullWidth_ = 0, fullHeight_ = 0;
    HDIB leftCopy_, rightCopy_;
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
