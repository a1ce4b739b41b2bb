// The Support page: how to reach the support team, the facts to quote, quick answers and, for an
// online shop, its written requests (a page per request and a dialog for a new one). Requests live
// on the service; nothing of them is kept on this device.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <optional>

#include "core/json.h"
#include "widgets/page_frame.h"
#include "widgets/tone.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace kasro {

class AppCard;
class ChoiceChip;
class DeskColumns;
class FormField;
class InfoRow;
class KitButton;
class KitText;
class LoadingView;
class PageHead;
class Pill;

// One quick answer, in both languages.
struct HelpTopic {
    QString question;
    QString questionUrdu;
    QString answer;
    QString answerUrdu;
};

// The quick answers, in order.
const QList<HelpTopic>& helpTopics();

// The label of a request topic ("Other" for a missing or unknown key), in English.
QString _topicLabel(const QString& key);
// A request status's pill: its English label and tone.
std::pair<QString, Tone> _statusPill(const QString& status);
// The dial link of a phone number (blanks left out) and the chat link of the support greeting.
QString supportDialLink(const QString& phone);
QString supportChatLinkFor(const QString& whatsapp, const QString& shopName);

// One request in the list: "#id subject", topic · date, status pill; a tap opens it.
class _RequestRow : public QWidget {
    Q_OBJECT
public:
    _RequestRow(const Json& request, std::function<void(qint64)> onOpen, QWidget* parent = nullptr);
    qint64 id() const { return m_id; }
    KitText* titleText() const { return m_title; }
    KitText* subText() const { return m_sub; }
    Pill* pill() const { return m_pill; }
    void retranslate();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Json m_request;
    qint64 m_id;
    std::function<void(qint64)> m_onOpen;
    KitText* m_title;
    KitText* m_sub;
    Pill* m_pill;
};

// A quick answer: the question; open, the answer.
class _AnswerCard : public QWidget {
    Q_OBJECT
public:
    explicit _AnswerCard(const HelpTopic& topic, QWidget* parent = nullptr);
    void sync();
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    KitText* questionText() const { return m_question; }
    KitText* answerText() const { return m_answer; }
    QWidget* header() const { return m_header; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const HelpTopic& m_topic;
    QWidget* m_header;
    KitText* m_question;
    KitText* m_answer;
    QWidget* m_chevron;
    bool m_open = false;
};

// The "New request" dialog's content; closes its sheet with the new request's id.
class _NewRequestDialog : public QWidget {
    Q_OBJECT
public:
    explicit _NewRequestDialog(QWidget* parent = nullptr);
    QString topic() const { return m_topic; }
    bool sending() const { return m_sending; }
    QList<ChoiceChip*> chips() const { return m_chips; }
    FormField* subjectField() const { return m_subject; }
    FormField* messageField() const { return m_message; }
    QPlainTextEdit* messageBox() const { return m_box; }
    KitButton* sendButton() const { return m_send; }
    KitButton* cancelButton() const { return m_cancel; }
    void chooseTopic(const QString& key);
    QCoro::Task<> _send();

private:
    void sync();
    QString m_topic = QStringLiteral("problem");
    bool m_sending = false;
    QList<ChoiceChip*> m_chips;
    FormField* m_subject;
    FormField* m_message;
    QPlainTextEdit* m_box;
    KitButton* m_send;
    KitButton* m_cancel;
};

// The page of one request: its messages and the reply row.
class _ThreadScreen : public PageFrame {
    Q_OBJECT
public:
    explicit _ThreadScreen(qint64 id, QWidget* parent = nullptr);
    qint64 id() const { return m_id; }
    const std::optional<Json>& thread() const { return m_thread; }
    std::optional<QString> error() const { return m_error; }
    bool sending() const { return m_sending; }
    Pill* pill() const { return m_pill; }
    QList<QWidget*> bubbles() const { return m_bubbles; }
    KitText* closedNote() const { return m_closed; }
    QWidget* replyRow() const { return m_replyRow; }
    QPlainTextEdit* replyBox() const { return m_reply; }
    KitButton* sendButton() const { return m_send; }
    KitText* errorText() const { return m_errorText; }
    QCoro::Task<> _load();
    QCoro::Task<> _send();
    // A message of the thread as a bubble.
    static QWidget* _bubble(const Json& message);

protected:
    void retranslate() override;
    void sync() override;

private:
    qint64 m_id;
    std::optional<Json> m_thread;
    std::optional<QString> m_error;
    bool m_sending = false;
    LoadingView* m_spinner;
    KitText* m_errorText;
    QWidget* m_body;
    Pill* m_pill;
    QVBoxLayout* m_list;
    QList<QWidget*> m_bubbles;
    QScrollArea* m_scroll;
    KitText* m_closed;
    QWidget* m_replyRow;
    QPlainTextEdit* m_reply;
    KitButton* m_send;
};

class SupportScreen : public PageFrame {
    Q_OBJECT
public:
    explicit SupportScreen(QWidget* parent = nullptr);

    const Json& support() const { return m_support; }
    const Json& requests() const { return m_requests; }
    bool loading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    bool _online() const;

    PageHead* head() const { return m_head; }
    KitText* companyText() const { return m_company; }
    QLabel* phoneText() const { return m_phone; }
    QLabel* emailText() const { return m_email; }
    KitText* hoursText() const { return m_hours; }
    KitButton* whatsAppButton() const { return m_whatsApp; }
    KitButton* callButton() const { return m_call; }
    KitButton* copyButton() const { return m_copy; }
    InfoRow* shopRow() const { return m_shopRow; }
    InfoRow* signedInRow() const { return m_signedIn; }
    InfoRow* versionRow() const { return m_version; }
    KitButton* manualButton() const { return m_manual; }
    KitButton* newRequestButton() const { return m_new; }
    KitText* offlineNote() const { return m_offline; }
    LoadingView* spinner() const { return m_spinner; }
    KitText* errorText() const { return m_errorText; }
    KitButton* retryButton() const { return m_retry; }
    KitText* emptyNote() const { return m_empty; }
    QList<_RequestRow*> rows() const { return m_rows; }
    QList<_AnswerCard*> answers() const { return m_answers; }
    DeskColumns* columns() const { return m_top; }
    QScrollArea* scrollArea() const { return m_scroll; }

    QCoro::Task<> _loadConfig();
    QCoro::Task<> _load();
    QCoro::Task<> _openThread(qint64 id);
    QCoro::Task<> _newRequest();

protected:
    void retranslate() override;
    void sync() override;

private:
    QWidget* _contactCard();
    QWidget* _shareCard();
    QWidget* _requestsPart();
    QWidget* _answers();
    QString supportValue(const char* key, const QString& fallback) const;
    void showRows();

    Json m_support = Json::object();
    Json m_requests = Json::array();
    bool m_loading = true;
    std::optional<QString> m_error;

    PageHead* m_head;
    QScrollArea* m_scroll;
    DeskColumns* m_top;
    KitText* m_company;
    QLabel* m_phone;
    QLabel* m_email;
    KitText* m_hours;
    KitButton* m_whatsApp;
    KitButton* m_call;
    KitButton* m_copy;
    InfoRow* m_shopRow;
    InfoRow* m_signedIn;
    InfoRow* m_version;
    KitButton* m_manual;
    KitButton* m_new;
    KitText* m_offline;
    LoadingView* m_spinner;
    QWidget* m_errorBox;
    KitText* m_errorText;
    KitButton* m_retry;
    KitText* m_empty;
    QVBoxLayout* m_rowsCol;
    QList<_RequestRow*> m_rows;
    QList<_AnswerCard*> m_answers;
};

}  // namespace kasro
