#pragma once
// Pictures, bevels, panels and timers.
#include <memory>

#include <QTimer>

#include "vcl/Controls.h"
#include "vcl/picture/Graphic.h"

namespace vcl {

class TPicture {
public:
    // Replaces the picture with the file's; on failure raises and keeps the picture it had.
    void LoadFromFile(const std::string& path);
    // The same for a picture held in memory, its format named by the extension of name.
    void LoadFromData(const std::string& name, std::span<const std::uint8_t> bytes);
    // Gives the picture loaded last its copy for scaled screens: the same design with twice the
    // pixels across and down, held in memory. Every other load or Clear drops it.
    void LoadSharpCopyFromData(const std::string& name, std::span<const std::uint8_t> bytes);
    // Takes a picture loaded elsewhere (on a worker, say).
    void Assign(std::unique_ptr<TGraphic> graphic);
    void Clear();
    const TGraphic* Graphic() const { return graphic_.get(); }
    // The copy for scaled screens; null when the picture has none.
    const TGraphic* SharpCopy() const { return sharp_.get(); }
    // The picture's own size; its copy's is twice that.
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
    std::unique_ptr<TGraphic> sharp_;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    TPicture& Picture() { return picture_; }
    bool AutoSize() const { return autoSize_; }
    bool Stretch() const { return stretch_; }
    // Picture, in a description, names built-in artwork: a file of the program's resources. Its
    // copy for scaled screens, when the resources hold one, is the file named as Qt names them
    // (NAME@2x.EXT beside NAME.EXT), which the control draws in the picture's place wherever a
    // unit of the control covers more than one pixel of the screen.
    const TPublished& Published() const override;
    void Paint(QPainter& painter) const;

private:
    void PictureChanged();
    TPicture picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
};

enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* owner);
    TBevelStyle Style() const { return style_; }
    const TPublished& Published() const override;
    void Paint(QPainter& painter) const;

private:
    TBevelStyle style_ = TBevelStyle::bsLowered;
};

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    const TPublished& Published() const override;
    void Paint(QPainter& painter) const;

private:
    std::string caption_;
    bool raisedOuter_ = true;
};

// A message timer: interval 0 never fires; enabling it, or changing the interval while enabled,
// starts a full new period; an exception from its handler is shown and it keeps ticking.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);
    // Milliseconds until the next tick; -1 when the timer does not run.
    int RemainingTime() const { return timer_.remainingTime(); }
    TNotifyEvent OnTimer;

    const TPublished& Published() const override;

private:
    void Restart();
    void Tick();

    QTimer timer_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
    bool reporting_ = false; // its own report is on screen
};

} // namespace vcl
