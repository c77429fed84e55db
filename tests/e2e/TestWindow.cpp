// glowra_test_window: a plain window of one colour that reports its input on stdout, one line an
// event, so that the harness's own tests can see where a compositor put a window and what reached it.
//
// Usage: glowra_test_window RRGGBB TITLE APP-ID
// Lines: "exposed", "press BUTTON X Y", "double-click BUTTON X Y", "key KEY", in window coordinates.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>

namespace {

class TTestWindow : public QRasterWindow {
public:
    explicit TTestWindow(QColor colour) : colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), colour_);
        if (!exposed_) Report("exposed");
        exposed_ = true;
    }
    void mousePressEvent(QMouseEvent* event) override { ReportButton("press", event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { ReportButton("double-click", event); }
    void keyPressEvent(QKeyEvent* event) override
    {
        Report("key " + QKeySequence(event->key()).toString(QKeySequence::PortableText).toStdString());
    }

private:
    static void Report(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    static void ReportButton(const char* what, const QMouseEvent* event)
    {
        const QPoint at = event->position().toPoint();
        Report(std::string(what) + " " + std::to_string(static_cast<int>(event->button())) + " "
               + std::to_string(at.x()) + " " + std::to_string(at.y()));
    }

    QColor colour_;
    bool exposed_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: glowra_test_window RRGGBB TITLE APP-ID\n");
        return 2;
    }
    // The compositor's app_id of a Qt window is the desktop file name.
    QGuiApplication::setDesktopFileName(argv[3]);
    TTestWindow window(QColor(QString("#") + argv[1]));
    window.setTitle(argv[2]);
    window.resize(300, 200);
    window.show();
    return application.exec();
}
