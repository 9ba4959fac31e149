#include "ui/action_list_model.h"

#include <QStringList>

#include "app/recording_documents.h"
#include "ui/qt_text.h"

namespace ombrix::ui {
namespace {}  // namespace

QString element_line(const ElementInfo& element) {
    QStringList pieces;
    if (!element.control_type.empty()) pieces << qs(element.control_type);
    if (!element.name.empty()) pieces << QStringLiteral("\"%1\"").arg(qs(element.name));
    if (!element.automation_id.empty()) pieces << QStringLiteral("id:") + qs(element.automation_id);
    return pieces.join(QStringLiteral(" | "));
}

ActionRowData describe_action_row(const RecordedAction& action) {
    ActionRowData row;
    row.description = qs(action_line(action));
    if (const auto element = action.element()) {
        row.element_line = element_line(*element);
        if (const LocatorCandidate* best = element->best_verified_locator()) {
            row.locator_mark = LocatorMark::Unique;
            row.locator_note = QStringLiteral("Localizador verificado: ") + qs(best->locator);
        } else if (!element->locators.empty() || !element->locators_note.empty()) {
            row.locator_mark = LocatorMark::Unverified;
            row.locator_note = QStringLiteral("Nenhum localizador verificado: ") +
                               qs(element->locators_note.empty() ? std::string("nenhum encontra só este elemento")
                                                                 : element->locators_note);
        }
    }
    row.window_line = qs(action.window_title);
    row.screenshot_path = qs(action.screenshot_path);
    row.send_screenshot = action.send_screenshot;
    row.covered_areas = static_cast<int>(action.cover.size());
    row.typed_text = action.action_type == ActionType::TYPE_TEXT;
    row.is_variable = action.is_variable;
    row.variable_name = qs(action.variable_name);
    row.can_be_secret = row.typed_text && !action.is_secret;
    row.unverified = row.can_be_secret && !action.field_note.empty();
    return row;
}

QString locator_mark_text(LocatorMark mark) {
    switch (mark) {
        case LocatorMark::Unique: return QStringLiteral("\u2713");
        case LocatorMark::Unverified: return QStringLiteral("\u26A0");
        case LocatorMark::None: break;
    }
    return {};
}

QString screenshot_state_text(const ActionRowData& row) {
    if (row.screenshot_path.isEmpty()) return {};
    QString text = row.send_screenshot ? QStringLiteral("Enviar captura: sim") : QStringLiteral("Enviar captura: não");
    if (row.send_screenshot && row.covered_areas > 0)
        text += row.covered_areas == 1 ? QStringLiteral(", 1 área coberta")
                                       : QStringLiteral(", %1 áreas cobertas").arg(row.covered_areas);
    return text;
}

QString variable_button_text(const ActionRowData& row) {
    return row.is_variable ? QStringLiteral("$  ") + row.variable_name : QStringLiteral("Var");
}

void ActionListModel::rebuild(const Recording* recording) {
    beginResetModel();
    _rows.clear();
    _rows_by_path.clear();
    if (recording) {
        const auto actions = recording->actions();
        _rows.reserve(actions.size());
        for (const auto& action : actions) {
            _rows.push_back(describe_action_row(*action));
            if (!_rows.back().screenshot_path.isEmpty())
                _rows_by_path[_rows.back().screenshot_path].append(static_cast<int>(_rows.size()) - 1);
        }
        // A piece of typing joins a neighbour that is one too, in its window.
        const auto piece = [&](std::size_t i) { return typed_piece(*actions[i]).has_value(); };
        const auto same_window = [&](std::size_t a, std::size_t b) {
            return actions[a]->window_title == actions[b]->window_title;
        };
        for (std::size_t i = 0; i < actions.size(); ++i)
            _rows[i].can_join = piece(i) && ((i > 0 && piece(i - 1) && same_window(i - 1, i)) ||
                                             (i + 1 < actions.size() && piece(i + 1) && same_window(i, i + 1)));
    }
    endResetModel();
}

int ActionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant ActionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ActionRowData& r = row(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return r.description;
        case Qt::AccessibleDescriptionRole: {
            QStringList parts;
            for (const QString& part : {r.element_line, r.locator_note, r.window_line})
                if (!part.isEmpty()) parts << part;
            if (r.is_variable) parts << variable_button_text(r);
            if (r.can_be_secret) parts << QStringLiteral("S: Marcar como senha");
            if (r.can_join) parts << QStringLiteral("J: Juntar texto");
            if (!r.screenshot_path.isEmpty())
                parts << screenshot_state_text(r) << QStringLiteral("C: Enviar captura")
                      << QStringLiteral("Enter: Ver captura");
            return parts.join(QStringLiteral("; "));
        }
        case Qt::ToolTipRole: {
            QString tip = r.window_line.isEmpty() ? r.description : r.description + QLatin1Char('\n') + r.window_line;
            if (!r.locator_note.isEmpty()) tip += QLatin1Char('\n') + r.locator_note;
            if (r.is_variable) tip += QLatin1Char('\n') + variable_button_text(r);
            if (!r.screenshot_path.isEmpty()) tip += QLatin1Char('\n') + screenshot_state_text(r);
            return tip;
        }
        default: return {};
    }
}

void ActionListModel::thumbnail_changed(const QString& path) {
    for (const int i : _rows_by_path.value(path)) emit dataChanged(index(i), index(i));
}

}  // namespace ombrix::ui
