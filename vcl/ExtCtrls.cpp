/*
 * Draws pictures, bevels and panels on Qt widgets and runs a message timer on a QTimer. Each drawn
 * control attaches a PaintedWidget in its constructor; a Qt paint event there sets the painter to
 * the control's units and calls the control's Paint. A picture reports changes through OnChange,
 * which lets its image resize and repaint. The Published tables turn the values of a form
 * description into fields or setter calls, raising an Exception for what the controls cannot show.
 */
#include "vcl/ExtCtrls.h"

#include <climits>
#include <exception>
#include <optional>

#include <QFile>
#include <QPainter>

#include "vcl/ControlWidget.h"
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"
#include "vcl/Published.h"

namespace vcl {

namespace {

// Takes the concrete control class because Paint is not virtual and TControl does not declare it:
// the call is bound at compile time.
template <class Control>
class PaintedWidget : public ControlWidget<QWidget> {
public:
    explicit PaintedWidget(Control* control) : ControlWidget<QWidget>(control), control_(control) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Qt does not support exceptions leaving an event handler, so the drawing runs inside
        // Guard.
        Guard(
            [&] {
                control_->PrepareToPaint(painter);
                control_->Paint(painter);
            },
            TShowWhen::AfterPaint);
    }

private:
    Control* control_;
};

// The bytes of a file of the program's resources; nothing when there is no such file.
std::optional<QByteArray> ReadResource(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// The span only points into data and owns nothing, so the array must outlive every use of it.
std::span<const std::uint8_t> BytesOf(const QByteArray& data)
{
    return std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
}

// NAME@2x.EXT for NAME.EXT, Qt's name for a picture's copy for screens of two pixels to a unit.
std::string SharpCopyName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return extension ? path.substr(0, dot) + "@2x" + path.substr(dot) : path + "@2x";
}

// Whether a unit of the painter's coordinates covers more than one pixel of its device.
bool ScalesUp(const QPainter& painter)
{
    // The device transform includes the screen's scale factor: at 150% a unit maps to 1.5 pixels
    // and the answer is true, at 100% to exactly 1 and it is false.
    const QRectF unit = painter.deviceTransform().mapRect(QRectF(0, 0, 1, 1));
    return unit.width() > 1 || unit.height() > 1;
}

// QRect's right and bottom are the last pixels inside it, so a 10 by 10 frame at 0 draws at 0 and
// 9. The second colour is drawn last and takes the top right and bottom left corners.
void DrawFrame(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(r.left(), r.bottom(), r.left(), r.top());
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    painter.setPen(bottomRight);
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

} // namespace

void TPicture::LoadFromFile(const std::string& path)
{
    // The loader finishes before the assignment, so when it throws, both the old picture and its
    // sharp copy stay and OnChange does not run.
    graphic_ = LoadGraphicFromFile(path);
    // A copy left from the previous picture would be painted in place of the new one on scaled
    // screens.
    sharp_.reset();
    if (OnChange) OnChange();
}

void TPicture::LoadFromData(const std::string& name, std::span<const std::uint8_t> bytes)
{
    graphic_ = LoadGraphicFromData(name, bytes);
    sharp_.reset();
    if (OnChange) OnChange();
}

// Call it after the main picture is loaded, since that load resets sharp_. Width and Height still
// come from the main picture.
void TPicture::LoadSharpCopyFromData(const std::string& name, std::span<const std::uint8_t> bytes)
{
    sharp_ = LoadGraphicFromData(name, bytes);
    if (OnChange) OnChange();
}

// Takes ownership; a null graphic leaves the picture empty, as Clear does.
void TPicture::Assign(std::unique_ptr<TGraphic> graphic)
{
    graphic_ = std::move(graphic);
    sharp_.reset();
    if (OnChange) OnChange();
}

void TPicture::Clear()
{
    graphic_.reset();
    sharp_.reset();
    if (OnChange) OnChange();
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner)
{
    AttachWidget(new PaintedWidget<TImage>(this));
    // Replacing this handler through Picture() would cut the image off from automatic sizing and
    // repainting.
    picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged()
{
    // An aligned picture keeps the area it was given; a free one takes the picture's own size.
    if (autoSize_ && Align() == TAlign::alNone && picture_.Graphic())
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    Widget()->update();
}

void TImage::Paint(QPainter& painter) const
{
    // A 100 by 50 picture with a 200 by 100 copy fills 100 by 50 units either way; at 200% the
    // copy then lands pixel for pixel. A control in screen pixels has one pixel to a unit and
    // keeps the plain picture.
    const TGraphic* graphic = picture_.SharpCopy() && ScalesUp(painter) ? picture_.SharpCopy() : picture_.Graphic();
    if (!graphic) return;
    // The copy is drawn in the picture's own place and size, where its pixels meet the screen's.
    if (stretch_) graphic->Draw(painter, ClientRect());
    else graphic->Draw(painter, QRect(0, 0, picture_.Width(), picture_.Height()));
}

const TPublished& TImage::Published() const
{
    // Built once, on the first call, and shared by all images. The base table is fetched by its
    // qualified name, since a virtual call would come back here. AutoSize merely stores its flag,
    // so it affects a Picture value applied after it.
    static const TPublished table = TPublished::Of<TImage>(TGraphicControl::Published(),
        {
            {"AutoSize", [](TImage& c, const DfmValue& v) { c.autoSize_ = v.Bool(); }},
            {"Stretch", [](TImage& c, const DfmValue& v) { c.stretch_ = v.Bool(); }},
            {"Picture",
                [](TImage& c, const DfmValue& v) {
                    const std::optional<QByteArray> data = ReadResource(v.Str());
                    if (!data) throw Exception("Form description: there is no picture " + v.Str());
                    c.picture_.LoadFromData(v.Str(), BytesOf(*data));
                    const std::string sharpName = SharpCopyName(v.Str());
                    // Unlike the picture itself, the sharp copy may be absent without an error. It
                    // has to come second, because LoadFromData drops any copy.
                    if (const std::optional<QByteArray> sharp = ReadResource(sharpName))
                        c.picture_.LoadSharpCopyFromData(sharpName, BytesOf(*sharp));
                }},
        },
        {});
    return table;
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner)
{
    AttachWidget(new PaintedWidget<TBevel>(this));
}

void TBevel::Paint(QPainter& painter) const
{
    const QColor light = ColorFromName("clBtnHighlight");
    const QColor dark = ColorFromName("clBtnShadow");
    const QRect r = ClientRect();
    // Light on the top and left edges makes the box look raised; swapping the two colours makes it
    // look sunken.
    if (style_ == TBevelStyle::bsRaised) DrawFrame(painter, r, light, dark);
    else DrawFrame(painter, r, dark, light);
}

const TPublished& TBevel::Published() const
{
    static const TPublished table = TPublished::Of<TBevel>(TGraphicControl::Published(),
        {
            {"Style",
                [](TBevel& c, const DfmValue& v) {
                    c.style_ = v.Identifier() == "bsRaised" ? TBevelStyle::bsRaised : TBevelStyle::bsLowered;
                }},
            {"Shape",
                [](TBevel&, const DfmValue& v) {
                    // Nothing is stored: the value is checked so that a description asking for
                    // another shape fails instead of showing a box.
                    if (v.Identifier() != "bsBox") throw Exception("Form description: only box bevels are supported");
                }},
        },
        {});
    return table;
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner)
{
    QWidget* widget = new PaintedWidget<TPanel>(this);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ColorFromName("clBtnFace"));
    widget->setPalette(palette);
    // Qt fills the widget with the palette's Window colour before the paint event, so Paint adds
    // just the frame and caption. The Color property works by changing that same palette entry.
    widget->setAutoFillBackground(true);
    AttachWidget(widget);
}

void TPanel::Paint(QPainter& painter) const
{
    const QRect r = Widget()->rect();
    if (raisedOuter_) DrawFrame(painter, r, ColorFromName("clBtnHighlight"), ColorFromName("clBtnShadow"));
    if (!caption_.empty()) {
        painter.setPen(Widget()->palette().color(QPalette::WindowText));
        painter.drawText(r, Qt::AlignCenter, QString::fromStdString(caption_));
    }
}

const TPublished& TPanel::Published() const
{
    static const TPublished table = TPublished::Of<TPanel>(TWinControl::Published(),
        {
            {"Caption", [](TPanel& c, const DfmValue& v) { c.caption_ = v.Str(); }},
            {"BevelOuter", [](TPanel& c, const DfmValue& v) { c.raisedOuter_ = v.Identifier() == "bvRaised"; }},
            {"BevelInner",
                [](TPanel&, const DfmValue& v) {
                    if (v.Identifier() != "bvNone")
                        throw Exception("Form description: only panels without an inner bevel are supported");
                }},
            {"Color",
                [](TPanel& c, const DfmValue& v) {
                    QPalette palette = c.Widget()->palette();
                    palette.setColor(QPalette::Window, ColorFromName(v.Identifier()));
                    c.Widget()->setPalette(palette);
                }},
        },
        {});
    return table;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    // Qt's default coarse timers may stray by about 5% of the interval; precise ones aim at the
    // millisecond.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    // The defaults are enabled and 1000 ms, so a new timer is already running before any property
    // is set.
    Restart();
}

void TTimer::SetEnabled(bool enabled)
{
    // Setting the present value must not restart the period: 600 ms into a 1000 ms wait, the tick
    // still comes 400 ms later.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Restart();
}

void TTimer::SetInterval(unsigned interval)
{
    if (interval_ == interval) return;
    interval_ = interval;
    Restart();
}

void TTimer::Restart()
{
    // Stopping first covers the disabled and zero-interval cases, which start nothing afterwards.
    // An interval of 3000000000 is cut to 2147483647 ms, as a plain cast to int could turn
    // negative.
    timer_.stop();
    // Qt's timers take a signed interval; longer ones wait as long as the window system allows.
    if (enabled_ && interval_ > 0) timer_.start(static_cast<int>(std::min<unsigned>(interval_, INT_MAX)));
}

void TTimer::Tick()
{
    // A tick that comes while this timer's own report is still open adds no second report.
    if (reporting_) return;
    // The failure is kept and reported after the handler has ended, so reporting_ covers the
    // report alone. While it is set, ticks skip the handler too; a handler that runs its own event
    // loop without failing can still be entered again.
    std::exception_ptr failure;
    try {
        if (OnTimer) OnTimer(this);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) return;
    reporting_ = true;
    Guard([&] { std::rethrow_exception(failure); });
    reporting_ = false;
}

const TPublished& TTimer::Published() const
{
    static const TPublished table = TPublished::Of<TTimer>(TComponent::Published(),
        {
            {"Enabled", [](TTimer& c, const DfmValue& v) { c.SetEnabled(v.Bool()); }},
            {"Interval", [](TTimer& c, const DfmValue& v) { c.SetInterval(static_cast<unsigned>(v.Int())); }},
        },
        {
            {"OnTimer", &TTimer::OnTimer},
        });
    return table;
}

} // namespace vcl
