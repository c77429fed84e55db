/*
 * Builds each control around one Qt widget and keeps the control's own copy of the state beside
 * it. Setters compare with that copy, store the new value and bring the widget into line; the
 * check box and the edit then run their handler, as they also do for a user's input arriving by
 * Qt's signals. Published() offers the settings to form descriptions by name. The list box
 * differs: its model reads the strings in place and is only reset.
 */
#include "vcl/StdCtrls.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

#include "vcl/ControlWidget.h"
#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"
#include "vcl/Published.h"

namespace vcl {

namespace {

// Shows a TStrings in a list view. Hidden lists (the usual case here) are not told of every
// change: a list of a hundred thousand names changes often and nobody looks at it.
class StringsModel : public QAbstractListModel {
public:
    explicit StringsModel(const TStrings& strings, QObject* parent) : QAbstractListModel(parent), strings_(strings) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : strings_.Count(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A hidden view is not told of deletions, so it may still ask for a row past the end:
        // after ten names shrink to three, row 5 gives an empty value.
        if (role != Qt::DisplayRole || index.row() >= strings_.Count()) return {};
        return QString::fromStdString(strings_.Items()[static_cast<size_t>(index.row())]);
    }
    void Reset()
    {
        // The strings have already changed, so nothing stands between the two calls; the view
        // drops its selection and rereads the count.
        beginResetModel();
        endResetModel();
    }

private:
    const TStrings& strings_;
};

class ListView : public ControlWidget<QListView> {
public:
    using ControlWidget<QListView>::ControlWidget;
    StringsModel* model = nullptr;

protected:
    void showEvent(QShowEvent* event) override
    {
        Guard([&] { model->Reset(); });
        QListView::showEvent(event);
    }
};

} // namespace

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner)
{
    label_ = new ControlWidget<QLabel>(this);
    label_->setFocusPolicy(Qt::NoFocus);
    AttachWidget(label_);
}

void TLabel::SetCaption(const std::string& caption)
{
    if (caption_ == caption) return;
    caption_ = caption;
    label_->setText(QString::fromStdString(caption));
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    if (!autoSize_) return;
    // The caption's width and text height in the label's font, as the label draws it.
    const QSize size = QFontMetrics(label_->font()).size(0, label_->text());
    SetBounds(Left(), Top(), size.width(), size.height());
}

void TLabel::ChangeScale(int m, int d)
{
    // Measuring comes after the base's scaling, so that an auto-sized label ends with its text's
    // size whatever the base made of width and height.
    TGraphicControl::ChangeScale(m, d);
    AdjustBounds();
}

const TPublished& TLabel::Published() const
{
    // Built at the first call and shared by all labels; static because a derived class's table
    // keeps its address.
    static const TPublished table = TPublished::Of<TLabel>(TGraphicControl::Published(),
        {
            {"Caption", [](TLabel& c, const DfmValue& v) { c.SetCaption(v.Str()); }},
            {"AutoSize",
                [](TLabel& c, const DfmValue& v) {
                    // Turning it on measures at once; turning it off leaves the bounds as they
                    // are.
                    c.autoSize_ = v.Bool();
                    c.AdjustBounds();
                }},
            {"Alignment",
                [](TLabel& c, const DfmValue& v) {
                    const std::string& a = v.Identifier();
                    c.label_->setAlignment((a == "taCenter"            ? Qt::AlignHCenter
                                               : a == "taRightJustify" ? Qt::AlignRight
                                                                       : Qt::AlignLeft)
                                           | Qt::AlignTop);
                }},
        },
        {});
    return table;
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner)
{
    box_ = new ControlWidget<QCheckBox>(this);
    clickOnRelease_ = false;
    AttachWidget(box_);
    QObject::connect(box_, &QCheckBox::clicked, box_, [this](bool checked) {
        Guard([&] {
            // Stored before Click(), so that a handler asking Checked() gets the new state.
            checked_ = checked;
            Click();
        });
    });
}

void TCheckBox::SetChecked(bool checked)
{
    if (checked_ == checked) return;
    checked_ = checked;
    {
        // setChecked emits toggled, which is held back here; Click() below is the one notice of
        // the change.
        const QSignalBlocker quiet(box_);
        box_->setChecked(checked);
    }
    Click();
}

const TPublished& TCheckBox::Published() const
{
    static const TPublished table = TPublished::Of<TCheckBox>(TWinControl::Published(),
        {
            {"Caption", [](TCheckBox& c, const DfmValue& v) { c.box_->setText(QString::fromStdString(v.Str())); }},
            {"Checked", [](TCheckBox& c, const DfmValue& v) { c.SetChecked(v.Bool()); }},
        },
        {});
    return table;
}

TEdit::TEdit(TComponent* owner) : TWinControl(owner)
{
    edit_ = new ControlWidget<QLineEdit>(this);
    AttachWidget(edit_);
    QObject::connect(edit_, &QLineEdit::textEdited, edit_,
        [this](const QString& text) { Guard([&] { SetText(text.toStdString()); }); });
}

void TEdit::SetText(const std::string& text)
{
    if (text_ == text) return;
    text_ = text;
    const QString shown = QString::fromStdString(text);
    // Text the user typed is normally in the widget already, and setting it again would move the
    // cursor to the end; text set by the program differs and gets through.
    if (edit_->text() != shown) {
        const QSignalBlocker quiet(edit_);
        edit_->setText(shown);
    }
    // Runs after text_ is set, so a handler that sets the same text again returns at once instead
    // of recursing.
    if (OnChange) OnChange(this);
}

void TEdit::WidgetKeyPress(QKeyEvent* event)
{
    if (KeyHook) KeyHook(event);
}

const TPublished& TEdit::Published() const
{
    static const TPublished table = TPublished::Of<TEdit>(TWinControl::Published(),
        {
            {"Text", [](TEdit& c, const DfmValue& v) { c.SetText(v.Str()); }},
            {"ReadOnly", [](TEdit& c, const DfmValue& v) { c.edit_->setReadOnly(v.Bool()); }},
            // The description's height holds either way.
            {"AutoSize", [](TEdit&, const DfmValue&) {}},
        },
        {
            {"OnChange", &TEdit::OnChange},
        });
    return table;
}

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner)
{
    auto* view = new ListView(this);
    view->model = new StringsModel(items_, view);
    view->setModel(view->model);
    view->setUniformItemSizes(true);
    AttachWidget(view);
    // Takes the list's single OnChange; another function assigned to it would end the redraws of a
    // visible list.
    items_.OnChange = [view] {
        if (view->isVisible()) view->model->Reset();
    };
}

const TPublished& TCustomListBox::Published() const
{
    static const TPublished table = TPublished::Of<TCustomListBox>(TWinControl::Published(),
        {
            {"ItemHeight",
                [](TCustomListBox& c, const DfmValue& v) {
                    // Relies on the constructor having attached a ListView. An ItemHeight of 16
                    // makes the rule "height: 16px".
                    static_cast<QListView*>(c.Widget())
                        ->setStyleSheet(QString("QListView::item { height: %1px; }").arg(v.Int()));
                }},
        },
        {});
    return table;
}

} // namespace vcl
