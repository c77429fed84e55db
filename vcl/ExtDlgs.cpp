#include "vcl/ExtDlgs.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "vcl/Application.h"
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"
#include "vcl/Guard.h"
#include "vcl/ModalDialog.h"
#include "vcl/Published.h"
#include "vcl/picture/Graphic.h"

namespace vcl {

namespace {

// Keeps empty parts, since the pairs are told by position: "Pictures|*.bmp;*.jpg" gives two parts,
// "a||b" three, and an empty text one empty part.
std::vector<std::string> SplitBars(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        // Without a further bar the count is larger than what remains, and substr cuts it at the
        // end of the text.
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

// Splits the patterns of one label: "*.bmp;*.jpg" gives "*.bmp" and "*.jpg". Spaces are kept as
// part of a pattern.
std::vector<std::string> SplitSemicolons(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t semicolon = text.find(';', start);
        parts.push_back(text.substr(start, semicolon - start));
        if (semicolon == std::string::npos) return parts;
        start = semicolon + 1;
    }
}

// The side panel: the selected picture, as Glowra draws it, scaled to fit, and its size.
class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QWidget* parent) : QWidget(parent)
    {
        setMinimumSize(160, 160);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        // The stretch pushes the caption to the bottom; paintEvent draws the picture in the space
        // this leaves above it.
        layout->addStretch(1);
        caption_ = new QLabel(QStringLiteral("(None)"), this);
        caption_->setAlignment(Qt::AlignCenter);
        caption_->setWordWrap(true);
        layout->addWidget(caption_);
    }

    void Show(const QString& path)
    {
        graphic_.reset();
        caption_->setText(QStringLiteral("(None)"));
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            try {
                // Decoded for the panel, not at its own size, and within the slide show's time limit.
                const QSize panel = PictureArea().size() * devicePixelRatioF();
                picture::TDecodeOptions options;
                options.budget = picture::TBudget::Within(picture::kDecodeTimeLimit);
                options.placement.fit = panel.expandedTo(QSize(1, 1));
                graphic_ = LoadGraphicFromFile(path.toStdString(), options);
                caption_->setText(QStringLiteral("(%1 x %2)").arg(graphic_->Width()).arg(graphic_->Height()));
            } catch (const std::exception& error) {
                caption_->setText(QString::fromStdString(error.what()));
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = PictureArea();
        painter.fillRect(area, palette().color(QPalette::Base));
        if (!graphic_ || graphic_->Width() <= 0 || graphic_->Height() <= 0) return;
        QSize size(graphic_->Width(), graphic_->Height());
        if (size.width() > area.width() || size.height() > area.height()) size.scale(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
            size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        Guard([&] { graphic_->Draw(painter, target); }, TShowWhen::AfterPaint);
    }

private:
    QRect PictureArea() const { return rect().adjusted(4, 4, -4, -caption_->height() - 8); }

    std::unique_ptr<TGraphic> graphic_;
    QLabel* caption_;
};

// Qt sizes the file list's columns for texts of its own (a size of "128.88 GB", a type of "mp3Folder")
// and the side bar for its first entry, "Computer"; the texts it shows are longer ("351.62 KiB",
// "Windows BMP image", the name of a home folder) and came out cut off. Each column after the name is made as wide as its
// header and its longest text, the side bar as wide as its widest entry, and, when widen is set, the
// dialog as wide as it takes to show them all, as far as the screen allows.
void FitToText(QFileDialog& dialog, bool widen)
{
    auto* files = dialog.findChild<QTreeView*>("treeView");
    auto* places = dialog.findChild<QListView*>("sidebar");
    auto* splitter = dialog.findChild<QSplitter*>("splitter");
    if (!files || !places || !splitter || splitter->count() != 2) return;

    QHeaderView* header = files->header();
    // The widest text of a column, as the list draws it (public on the base class only).
    const auto contentWidth = [view = static_cast<const QAbstractItemView*>(files)](
                                  int section) { return view->sizeHintForColumn(section); };
    const int last = header->logicalIndex(header->count() - 1);
    int listWidth = 2 * files->frameWidth();
    if (files->verticalScrollBar()->isVisible()) listWidth += files->verticalScrollBar()->width();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (header->isSectionHidden(section)) continue;
        if (section != 0)
            header->resizeSection(section, std::max(header->sectionSizeHint(section), contentWidth(section)));
        // The last column stretches over what is left: it needs only its own width.
        listWidth += section == last ? std::max(header->sectionSizeHint(section), contentWidth(section))
                                     : header->sectionSize(section);
    }
    int placesWidth = places->sizeHintForColumn(0) + 2 * places->frameWidth();
    if (places->verticalScrollBar()->isVisible()) placesWidth += places->verticalScrollBar()->width();

    QList<int> sizes = splitter->sizes();
    if (widen) {
        const int wanted = std::max(0, placesWidth - sizes[0]) + std::max(0, listWidth - sizes[1]);
        const QRect screen = dialog.screen()->availableGeometry();
        const QRect outer = dialog.frameGeometry();
        const int frame = outer.width() - dialog.width();
        const int width = std::min(dialog.width() + wanted, screen.width() - frame);
        if (width > dialog.width()) {
            // Grown about its centre, and kept on the screen.
            const int left = outer.x() - (width - dialog.width()) / 2;
            dialog.move(std::clamp(left, screen.left(), screen.right() + 1 - width - frame), outer.y());
            dialog.resize(width, dialog.height());
            sizes = splitter->sizes();
        }
    }
    if (sizes[0] < placesWidth) {
        const int total = sizes[0] + sizes[1];
        sizes[0] = std::min(placesWidth, total);
        sizes[1] = total - sizes[0];
        splitter->setSizes(sizes);
    }
}

TOpenOption OptionFromName(const std::string& name)
{
    if (name == "ofHideReadOnly") return TOpenOption::ofHideReadOnly;
    if (name == "ofPathMustExist") return TOpenOption::ofPathMustExist;
    if (name == "ofFileMustExist") return TOpenOption::ofFileMustExist;
    if (name == "ofEnableSizing") return TOpenOption::ofEnableSizing;
    throw Exception("Form description: unknown dialog option " + name);
}

} // namespace

const TPublished& TOpenPictureDialog::Published() const
{
    static const TPublished table = TPublished::Of<TOpenPictureDialog>(TComponent::Published(),
        {
            {"Filter",
                [](TOpenPictureDialog& c, const DfmValue& v) {
                    const std::vector<std::string> parts = SplitBars(v.Str());
                    if (parts.size() % 2 != 0)
                        throw Exception("Form description: a filter needs pairs of label and patterns");
                    c.filter_.clear();
                    for (size_t i = 0; i < parts.size(); i += 2) c.filter_.emplace_back(parts[i], parts[i + 1]);
                }},
            {"Options",
                [](TOpenPictureDialog& c, const DfmValue& v) {
                    c.options_.clear();
                    for (const std::string& o : v.set) c.options_.push_back(OptionFromName(o));
                }},
            {"FilterIndex", [](TOpenPictureDialog& c, const DfmValue& v) { c.filterIndex_ = v.Int(); }},
            {"Title", [](TOpenPictureDialog& c, const DfmValue& v) { c.Title = v.Str(); }},
        },
        {});
    return table;
}

bool TOpenPictureDialog::Execute()
{
    QFileDialog dialog(Application ? Application->DialogParent() : QApplication::activeWindow(),
        QString::fromStdString(Title), QString::fromStdString(InitialDir));
    // Our own dialog, not the desktop's: it carries the preview panel and shows the filters as written.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(
        std::find(options_.begin(), options_.end(), TOpenOption::ofEnableSizing) != options_.end());
    QStringList labels;
    for (const auto& [label, patterns] : filter_) labels << QString::fromStdString(label);
    dialog.setNameFilters(labels);

    // The file dialog reads patterns separated by spaces; ours are separated by ";". The list of
    // the folder's files is filtered with the patterns of the label in use, without regard to case.
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto applyPatterns = [&](const QString& label) {
        const int index = static_cast<int>(labels.indexOf(label));
        if (!model || index < 0) return;
        QStringList patterns;
        for (const std::string& p : SplitSemicolons(filter_[static_cast<size_t>(index)].second))
            patterns << QString::fromStdString(p);
        model->setNameFilterDisables(false);
        model->setNameFilters(patterns);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applyPatterns);
    if (filterIndex_ >= 1 && filterIndex_ <= labels.size()) {
        dialog.selectNameFilter(labels[filterIndex_ - 1]);
        applyPatterns(labels[filterIndex_ - 1]);
    }
    if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));

    auto* preview = new PicturePreview(&dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::Show);

    // Once up, and whenever a folder's listing has come in from the model's thread (and been
    // sorted); the dialog grows for the folder it opens in only, so that it never undoes a size the
    // user gave it.
    bool widened = false;
    QTimer::singleShot(0, &dialog, [&] { Guard([&] { FitToText(dialog, true); }); });
    if (model)
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&](const QString& folder) {
            QTimer::singleShot(0, &dialog, [&, folder] {
                Guard([&] {
                    const bool first = !widened && folder == dialog.directory().absolutePath();
                    FitToText(dialog, first);
                    widened = widened || first;
                });
            });
        });

    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first().toStdString();
    filterIndex_ = static_cast<int>(labels.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

} // namespace vcl
