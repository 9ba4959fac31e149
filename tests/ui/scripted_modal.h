#pragma once

// Answers the window's modal questions from a script: every message box is
// recorded and dismissed at once, every chooser takes the next prepared
// answer (an empty text is a cancel). Installed for the lifetime of the
// object.

#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/modal.h"

namespace ombrix::ui::testing {

struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;
};

struct AskedChooser {
    std::string kind;  // "open", "save" or "folder"
    QString title;
    QString directory;  // the open chooser's and folder chooser's start
    QString filters;
    SaveFileRequest save;  // the save chooser's request
};

class ScriptedModal final : public Modal {
public:
    ScriptedModal() { set_modal(this); }
    ~ScriptedModal() override { set_modal(nullptr); }

    std::vector<ShownMessage> messages;
    std::vector<AskedChooser> choosers;
    std::deque<QString> answers;  // for the choosers, in order; empty = cancel
    // Runs when a box is shown, before it is dismissed (to look at the
    // window while the box is "open").
    std::function<void(const ShownMessage&)> on_message;

    void show_message(QWidget*, MessageKind kind, const QString& title, const QString& text,
                      std::function<void()> dismissed) override {
        messages.push_back({kind, title, text});
        if (on_message) on_message(messages.back());
        if (dismissed) dismissed();
    }

    std::deque<bool> question_answers;  // empty: "Não"
    void ask_question(QWidget*, const QString& title, const QString& text,
                      std::function<void(bool)> answered) override {
        messages.push_back({MessageKind::Information, title, text});
        bool answer = false;
        if (!question_answers.empty()) {
            answer = question_answers.front();
            question_answers.pop_front();
        }
        answered(answer);
    }

    void choose_open_file(QWidget*, const QString& title, const QString& directory, const QList<FileFilter>& filters,
                          std::function<void(const QString&)> chosen) override {
        choosers.push_back({"open", title, directory, filter_text(filters), {}});
        chosen(next_answer());
    }

    void choose_save_file(QWidget*, const SaveFileRequest& request,
                          std::function<void(const QString&)> chosen) override {
        choosers.push_back({"save", request.title, {}, filter_text(request.filters), request});
        chosen(next_answer());
    }

    void choose_folder(QWidget*, const QString& title, const QString& start,
                       std::function<void(const QString&)> chosen) override {
        choosers.push_back({"folder", title, start, {}, {}});
        chosen(next_answer());
    }

private:
    QString next_answer() {
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace ombrix::ui::testing
