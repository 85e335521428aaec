/*
 * Test doubles for the message service and the clock. FakeMessages appends every box to shown in
 * call order, recording its kind, text and title. Yes/no boxes take their answers from
 * confirmAnswers, and inputText takes its answers from inputAnswers. FakeClock returns whatever t
 * holds, so log lines and stamps come out the same in every run.
 */
#pragma once

#include "common/services.h"

#include <QDateTime>
#include <QStringList>
#include <deque>

namespace rwtest {

// Records every box the code under test shows and answers from a script.
class FakeMessages : public rw::MessageService
{
public:
    struct Shown
    {
        // title is set only by the two warning kinds and by input; the other kinds leave it empty.
        QString kind; // plain, information, confirm, stdInfo, stdError, stdConfirm, warning, warningBox, input
        QString text;
        QString title;
    };

    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers; // consumed by confirm-like boxes; default true
    std::deque<std::optional<QString>> inputAnswers;

    QStringList texts() const
    {
        QStringList out;
        for (const auto &s : shown)
            out << s.text;
        return out;
    }

    void plain(const QString &text) override { shown.push_back({"plain", text, {}}); }
    void information(const QString &text) override { shown.push_back({"information", text, {}}); }
    bool confirm(const QString &text) override
    {
        shown.push_back({"confirm", text, {}});
        return next();
    }
    void standardInformation(const QString &text) override { shown.push_back({"stdInfo", text, {}}); }
    void standardError(const QString &text) override { shown.push_back({"stdError", text, {}}); }
    bool standardConfirmation(const QString &text) override
    {
        shown.push_back({"stdConfirm", text, {}});
        return next();
    }
    bool warningOkCancel(const QString &title, const QString &text) override
    {
        shown.push_back({"warning", text, title});
        return next();
    }
    void warning(const QString &title, const QString &text) override { shown.push_back({"warningBox", text, title}); }
    // The third argument is ignored; the prompt is recorded as the text.
    std::optional<QString> inputText(const QString &title, const QString &prompt, const QString &) override
    {
        shown.push_back({"input", prompt, title});
        // With no queued answer the prompt returns nullopt.
        if (inputAnswers.empty())
            return std::nullopt;
        std::optional<QString> a;
        a.swap(inputAnswers.front());
        inputAnswers.pop_front();
        return a;
    }

private:
    // Shared by confirm, standardConfirmation and warningOkCancel: each takes the next queued
    // answer, or true when the queue is empty.
    bool next()
    {
        if (confirmAnswers.empty())
            return true;
        bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
};

class FakeClock : public rw::Clock
{
public:
    // A fixed time that tests may change through t.
    QDateTime t = QDateTime(QDate(2026, 12, 13), QTime(8, 30, 0));
    QDateTime now() const override { return t; }
};

} // namespace rwtest
