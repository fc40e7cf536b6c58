/*
 * Builds a dialog at run time from a DialogDefinition: one widget per control definition at its
 * fixed rectangle, grouped radio buttons, tab-page controls shown only on their page, and a
 * default button per page. Button clicks go through run, which dispatches on the control's bound
 * action. Field controls are read and shown through the FieldControls table, so confirm either
 * composes markup and inserts it at the caret or, once editFields has set edit mode, keeps the
 * values for the caller. A child dialog opened from a button keeps a pointer to its owner, which
 * lets appendRows fill the owner's lists.
 */
#include "ui/dialogs/listbox.h"
#include "ui/dialogs/builderdialog.h"
#include "core/page/maincommondialog.h"
#include "core/page/pagebuffer.h"
#include "ui/appearance.h"
#include "ui/dialogs/colourpicker.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace dialogs;

namespace {

// Buttons bound to these actions become their page's default button, so Enter triggers them.
bool isDefaultAction(Action action)
{
    return action == Action::Confirm || action == Action::AppendRows || action == Action::ApplyBackground;
}

// How a control of each kind holds its field: read by 确定, shown again when a tag is edited.
// Kinds that hold no field (frames, labels, buttons, tabs, the colour picker) have no row.
struct FieldControl
{
    ControlKind kind;
    // read stores the control's value in fields under key; show puts the stored value back into
    // the control.
    void (*read)(const QWidget *widget, const QString &key, markup::FieldValues &fields);
    void (*show)(QWidget *widget, const QString &key, const markup::FieldValues &values);
};

void readLine(const QWidget *widget, const QString &key, markup::FieldValues &fields)
{
    fields.setText(key, static_cast<const QLineEdit *>(widget)->text());
}

void showLine(QWidget *widget, const QString &key, const markup::FieldValues &values)
{
    static_cast<QLineEdit *>(widget)->setText(values.text(key));
}

void readLines(const QWidget *widget, const QString &key, markup::FieldValues &fields)
{
    // The edit box holds its lines apart; the page's line breaks are CR LF.
    QString text = static_cast<const QPlainTextEdit *>(widget)->toPlainText();
    // E.g. "a\nb" becomes "a\r\nb"; showLines undoes this.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    fields.setText(key, text);
}

void showLines(QWidget *widget, const QString &key, const markup::FieldValues &values)
{
    QString text = values.text(key);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static_cast<QPlainTextEdit *>(widget)->setPlainText(text);
}

void readCombo(const QWidget *widget, const QString &key, markup::FieldValues &fields)
{
    fields.setText(key, static_cast<const QComboBox *>(widget)->currentText());
}

void showCombo(QWidget *widget, const QString &key, const markup::FieldValues &values)
{
    // A value the fixed list lacks is shown as it stands, so that 确定 gives it back.
    auto *combo = static_cast<QComboBox *>(widget);
    const QString text = values.text(key);
    // Exact, case-sensitive match; an empty value selects nothing (index -1). A value such as
    // "Serif2" missing from the items is appended and selected.
    int index = text.isEmpty() ? -1 : combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0 && !text.isEmpty()) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void readList(const QWidget *widget, const QString &key, markup::FieldValues &fields)
{
    const auto *list = static_cast<const QListWidget *>(widget);
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items.append(list->item(row)->text());
    // A list field carries both its items and, as text, the current item, empty when none is
    // current.
    fields.setItems(key, items);
    const QListWidgetItem *current = list->currentItem();
    fields.setText(key, current ? current->text() : QString());
}

void showList(QWidget *widget, const QString &key, const markup::FieldValues &values)
{
    auto *list = static_cast<QListWidget *>(widget);
    // Replaces every item with the stored ones.
    list->clear();
    list->addItems(values.items(key));
}

void readCheck(const QWidget *widget, const QString &key, markup::FieldValues &fields)
{
    fields.setChecked(key, static_cast<const QAbstractButton *>(widget)->isChecked());
}

void showCheck(QWidget *widget, const QString &key, const markup::FieldValues &values)
{
    static_cast<QAbstractButton *>(widget)->setChecked(values.checked(key));
}

// Radio buttons and check boxes share handlers through QAbstractButton.
constexpr FieldControl FieldControls[] = {
    {ControlKind::Edit, readLine, showLine},
    {ControlKind::MultiLineEdit, readLines, showLines},
    {ControlKind::Combo, readCombo, showCombo},
    {ControlKind::List, readList, showList},
    {ControlKind::Radio, readCheck, showCheck},
    {ControlKind::CheckBox, readCheck, showCheck},
};

// Linear search; kinds with no row give nullptr and are skipped by forEachField.
const FieldControl *fieldControl(ControlKind kind)
{
    for (const FieldControl &row : FieldControls)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// Calls `use` with each field on tab page `page` (or on no page), in the definition's order.
template <typename Use>
void forEachField(const DialogDefinition &definition, const QHash<QString, QWidget *> &controls, int page, Use use)
{
    for (const ControlDefinition &control : definition.controls) {
        // Controls without a key hold no field; page -1 means on no tab page, and such a control
        // is taken on every page.
        if (control.key.isEmpty() || (control.page != -1 && control.page != page))
            continue;
        if (const FieldControl *field = fieldControl(control.kind))
            use(*field, controls.value(control.objectName()), control.key);
    }
}

}

void openDialog(DialogId id, QWidget *parent, const DialogContext &context)
{
    // Modal and on the stack: the dialog is destroyed when exec returns.
    BuilderDialog dialog(dialogs::definition(id), context, parent);
    dialog.exec();
}

BuilderDialog::BuilderDialog(const DialogDefinition &definition, const DialogContext &context, QWidget *parent,
                             BuilderDialog *owner)
    : QDialog(parent), m_definition(definition), m_context(context), m_owner(owner)
{
    setObjectName(definition.name);
    setWindowTitle(definition.caption);
    setFont(appearance::uiFont());
    setFixedSize(definition.clientSize());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    QHash<int, QButtonGroup *> groups;
    for (const ControlDefinition &control : definition.controls) {
        // Every control is parented to the dialog itself, not to a tab page.
        QWidget *widget = createControl(control);
        widget->setGeometry(control.rect);
        if (!control.objectName().isEmpty()) {
            widget->setObjectName(control.objectName());
            m_controls.insert(control.objectName(), widget);
        }
        // Frames and tab controls go to the bottom of the sibling order, so controls placed over
        // them stay visible and clickable.
        if (control.kind == ControlKind::Frame || control.kind == ControlKind::TabControl)
            widget->lower();
        if (control.page >= 0)
            m_pageControls.append({control.page, widget});
        // Controls with the same nonzero group number share one QButtonGroup, made on first use; 0
        // means ungrouped.
        if (control.group != 0) {
            QButtonGroup *&group = groups[control.group];
            if (!group)
                group = new QButtonGroup(this); // exclusive, yet none checked until the user picks
            group->addButton(static_cast<QAbstractButton *>(widget));
        }
        if (control.kind == ControlKind::Button) {
            auto *button = static_cast<QPushButton *>(widget);
            button->setAutoDefault(false);
            // The first default-action button met on each page wins; page -1 keys buttons outside
            // any tab.
            if (isDefaultAction(control.click.action) && !m_defaultButtons.contains(control.page))
                m_defaultButtons.insert(control.page, button);
        }
    }
    if (!definition.preset.field.isEmpty())
        if (auto *combo = qobject_cast<QComboBox *>(m_controls.value(definition.preset.field)))
            combo->setCurrentIndex(definition.preset.index);

    // The first tab widget found drives page visibility; calling showPage now hides the off-page
    // controls from the start.
    if (auto *tabs = findChild<QTabWidget *>()) {
        connect(tabs, &QTabWidget::currentChanged, this, &BuilderDialog::showPage);
        showPage(tabs->currentIndex());
    } else {
        showPage(-1);
    }
}

QWidget *BuilderDialog::createControl(const ControlDefinition &control)
{
    switch (control.kind) {
    case ControlKind::Frame:
        return new QGroupBox(control.caption, this);
    case ControlKind::Label: {
        auto *label = new QLabel(control.caption, this);
        label->setFont(appearance::labelFont());
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case ControlKind::Edit:
        return new QLineEdit(control.text, this);
    case ControlKind::MultiLineEdit: {
        auto *edit = new QPlainTextEdit(control.text, this);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return edit;
    }
    case ControlKind::Combo: {
        auto *combo = new QComboBox(this);
        combo->addItems(control.items);
        combo->setCurrentIndex(control.current);
        return combo;
    }
    case ControlKind::List: {
        auto *list = new ListBox(this);
        list->addItems(control.items);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    }
    case ControlKind::Button: {
        auto *button = new QPushButton(control.caption, this);
        // The lambda holds a reference to the control definition, which must therefore stay alive
        // as long as the button.
        connect(button, &QPushButton::clicked, this, [this, &control] { run(control); });
        return button;
    }
    case ControlKind::Radio:
        return new QRadioButton(control.caption, this);
    case ControlKind::CheckBox:
        return new QCheckBox(control.caption, this);
    case ControlKind::TabControl: {
        auto *tabs = new QTabWidget(this);
        // Tab pages are empty placeholders; the real page controls are siblings placed over them.
        for (const QString &caption : control.items)
            tabs->addTab(new QWidget(tabs), caption);
        tabs->setCurrentIndex(0);
        return tabs;
    }
    case ControlKind::ColourPicker:
        return new ColourPicker(this);
    }
    // Every ControlKind returns above.
    Q_UNREACHABLE();
}

// Page controls are the dialog's own children, placed in client coordinates over the
// tab control; switching pages shows one page's set and hides the other's.
void BuilderDialog::showPage(int page)
{
    for (const auto &[controlPage, widget] : std::as_const(m_pageControls))
        widget->setVisible(controlPage == page);
    // A page with no default-action button leaves the previous default in place.
    if (QPushButton *button = m_defaultButtons.value(page))
        button->setDefault(true);
}

markup::FieldValues BuilderDialog::fieldValues(int page) const
{
    markup::FieldValues fields;
    forEachField(m_definition, m_controls, page, [&fields](const FieldControl &field, QWidget *widget, const QString &key) {
        field.read(widget, key, fields);
    });
    return fields;
}

BuilderDialog *BuilderDialog::childDialog() const
{
    // A child closed, and so deleted through WA_DeleteOnClose, or one that is hidden counts as
    // none.
    return m_child && m_child->isVisible() ? m_child.data() : nullptr;
}

void BuilderDialog::done(int result)
{
    // An add-item dialog has nothing to add to once its builder is gone.
    if (m_child)
        m_child->close();
    QDialog::done(result);
}

void BuilderDialog::run(const ControlDefinition &control)
{
    const Binding &binding = control.click;
    switch (binding.action) {
    case Action::None:
        break;
    case Action::Confirm:
        confirm(binding, control.page);
        break;
    case Action::Close:
        reject();
        break;
    case Action::Browse:
        browse(binding);
        break;
    case Action::BrowseCommon:
        browseCommon(binding);
        break;
    case Action::SetField:
        setFieldText(binding.field, binding.text);
        break;
    case Action::OpenChild:
        openChild(binding);
        break;
    case Action::DeleteCurrent:
        deleteCurrent(binding);
        break;
    case Action::AppendRows:
        appendRows(binding);
        break;
    case Action::ApplyBackground:
        applyBackground(binding);
        break;
    }
}

void BuilderDialog::editFields(const markup::FieldValues &values, int page)
{
    // From here on confirm keeps the values instead of inserting markup.
    m_editing = true;
    if (auto *tabs = findChild<QTabWidget *>()) {
        // The other page would build another kind of tag.
        tabs->setCurrentIndex(std::max(page, 0));
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabEnabled(i, i == tabs->currentIndex());
    }
    forEachField(m_definition, m_controls, page, [&values](const FieldControl &field, QWidget *widget, const QString &key) {
        field.show(widget, key, values);
    });
}

void BuilderDialog::confirm(const Binding &binding, int page)
{
    // Edit mode: the values are kept in m_confirmed for the caller and the page is not touched.
    if (m_editing) {
        m_confirmed = fieldValues(page);
        accept();
        return;
    }
    // compose may give several texts; the scoped group inserts them all as one undo step and ends
    // before the dialog closes.
    const QStringList texts = markup::compose(binding.composition, fieldValues(page));
    {
        const PageSession::EditGroup group(m_context.page.session());
        for (const QString &text : texts)
            m_context.page.InsertAtCaret(text);
    }
    // A staysOpen button lets several tags be inserted from one dialog.
    if (!binding.staysOpen)
        accept();
}

void BuilderDialog::browse(const Binding &binding)
{
    // The previous choice is the starting point; a cancel leaves the field as it was.
    const std::optional<QString> chosen = m_context.seam.chooseOpenFile(binding.text, m_lastChosen);
    if (!chosen)
        return;
    m_lastChosen = *chosen;
    setFieldText(binding.field, *chosen);
}

void BuilderDialog::browseCommon(const Binding &binding)
{
    // Borrowed as it is: the page filter and whatever file name its last use left.
    m_context.common.setKind(MainCommonDialog::Kind::OpenFile);
    if (m_context.common.showFileDialog())
        setFieldText(binding.field, m_context.common.fileName());
}

void BuilderDialog::openChild(const Binding &binding)
{
    // At most one child at a time; a second click brings the open one forward.
    if (BuilderDialog *open = childDialog()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // Parent and owner are both this dialog; WA_DeleteOnClose frees the child on close, which
    // childDialog relies on.
    m_child = new BuilderDialog(binding.child(), m_context, this, this);
    m_child->setAttribute(Qt::WA_DeleteOnClose);
    m_child->show();
}

void BuilderDialog::deleteCurrent(const Binding &binding)
{
    for (const QString &name : binding.lists) {
        auto *list = qobject_cast<QListWidget *>(m_controls.value(name));
        const int row = list ? list->currentRow() : -1;
        // Lists without a current row are skipped.
        if (row < 0)
            continue;
        delete list->takeItem(row);
        // The row that slides into place was neither added last nor clicked.
        list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
}

void BuilderDialog::appendRows(const Binding &binding)
{
    // Only a child dialog has an owner to send rows to.
    if (!m_owner)
        return;
    // Each transfer copies a line edit of this dialog into a list of the owner; makeCurrent then
    // selects each named list's last row, the one just added.
    for (const RowTransfer &row : binding.rows)
        if (auto *list = qobject_cast<QListWidget *>(m_owner->m_controls.value(row.to)))
            list->addItem(fieldText(row.from));
    for (const QString &name : binding.makeCurrent)
        if (auto *list = qobject_cast<QListWidget *>(m_owner->m_controls.value(name)))
            list->setCurrentRow(list->count() - 1);
    for (const QString &name : binding.clear)
        setFieldText(name, QString());
}

void BuilderDialog::applyBackground(const Binding &binding)
{
    auto *picker = qobject_cast<ColourPicker *>(m_controls.value(binding.field));
    // The context may carry no background setter, in which case the click does nothing.
    if (picker && m_context.setEditorBackground)
        m_context.setEditorBackground(picker->colour());
}

void BuilderDialog::setFieldText(const QString &field, const QString &text)
{
    // Only line edits take text; other kinds of control, or an unknown name, are left alone.
    if (auto *edit = qobject_cast<QLineEdit *>(m_controls.value(field)))
        edit->setText(text);
}

QString BuilderDialog::fieldText(const QString &field) const
{
    auto *edit = qobject_cast<QLineEdit *>(m_controls.value(field));
    return edit ? edit->text() : QString();
}
