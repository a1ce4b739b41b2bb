/*
 * Implements the Support page and its parts: a contact card filled from the service's public
 * config, a card of details to share, the user's support requests, and expandable quick answers.
 * SupportScreen loads the config and the request list in detached coroutines and rebuilds
 * _RequestRow widgets from the list. Its sync() then shows exactly one of the offline note,
 * spinner, error box, empty text or rows. Tapping a row opens a _ThreadScreen, which loads one
 * request's messages as bubbles and posts replies. A new request is written in _NewRequestDialog
 * inside a sheet, which closes with the new id; the list is then reloaded and the new thread
 * opened.
 */
#include "screens/help/support_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/app_version.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/kind_words.h"
#include "core/lang.h"
#include "core/perms.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "screens/screens.h"
#include "widgets/ancestor.h"
#include "widgets/choice_chip.h"
#include "widgets/feedback.h"
#include "widgets/flow_row.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/links.h"
#include "widgets/look.h"
#include "widgets/page_stack.h"
#include "widgets/pull_refresh.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace {

// Character limits: a subject may hold 120 characters, and a new message or reply 3000.
constexpr int kSubjectMost = 120;
constexpr int kMessageMost = 3000;

// Each topic pairs the key sent to the service with an English label that is translated when
// shown. The order here is the chip order, and _NewRequestDialog::sync matches chips to topics by
// index.
const QList<std::pair<QString, QString>>& topics() {
    static const QList<std::pair<QString, QString>> list{{QStringLiteral("problem"), QStringLiteral("Problem")},
                                                         {QStringLiteral("payment"), QStringLiteral("Payment")},
                                                         {QStringLiteral("question"), QStringLiteral("Question")},
                                                         {QStringLiteral("feature"), QStringLiteral("New feature")},
                                                         {QStringLiteral("other"), QStringLiteral("Other")}};
    return list;
}

// Grey secondary text at 1.4 line height, 13 pixels unless given.
TextStyle muted(double px = 13) { return TextStyle{px, 400, 0, 1.4, &AppColors::muted}; }
// A fixed white, not a theme colour, for text on the contact card's dark primary background.
TextStyle white(double px, int weight = 400) { return TextStyle{px, weight, 0, 1.35, fixedColor(Qt::white)}; }

// Service texts are shown as plain text, selectable.
QLabel* plainLabel(double px, int weight) {
    // Plain-text format makes any markup in the service's text show literally. Word wrap lets long
    // text fit the card.
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setFont(uiFont(px, weight));
    return label;
}

// Sets both text roles, so the colour applies whether the label paints with WindowText or Text.
void paintLabel(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

// Returns the holder widget and passes its zero-margin column back through the out parameter.
QWidget* column(QVBoxLayout** out, int spacing = 12) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    *out = col;
    return w;
}

// A multi-line box in the field's input place; the field's line input follows it, so the field keeps
// its text and error line.
QPlainTextEdit* linesInto(FormField* field, int minLines, int maxLines, int most) {
    // The field's own line edit is hidden but kept as its value holder: every change in the box is
    // copied into it, so the field's text() and error line keep working.
    auto* box = new QPlainTextEdit;
    box->setTabChangesFocus(true);
    box->setFont(field->lineEdit()->font());
    // The height is measured in lines plus 20 for padding. For example, with an 18 pixel line
    // spacing, 4 to 8 lines gives a height from 92 to 164.
    const int lineH = QFontMetrics(box->font()).lineSpacing();
    box->setMinimumHeight(lineH * minLines + 20);
    box->setMaximumHeight(lineH * maxLines + 20);
    field->lineEdit()->hide();
    field->inputRow()->addWidget(box, 1);
    QLineEdit* edit = field->lineEdit();
    // The hidden line edit gets the same limit, so the copied text can never be cut a second time.
    edit->setMaxLength(most);
    QObject::connect(box, &QPlainTextEdit::textChanged, field, [box, edit, most] {
        QString t = box->toPlainText();
        // Pasted text over the limit is cut and the cursor moved to the end. setPlainText fires
        // this handler again, but then the text is within the limit, so only the copy runs.
        if (t.size() > most) {
            t.truncate(most);
            box->setPlainText(t);
            box->moveCursor(QTextCursor::End);
        }
        edit->setText(t);
    });
    return box;
}

// The rounded box of a message.
class BubbleBox : public QWidget {
public:
    // The flag chooses the panel colours for team messages and the primary tint for the user's own
    // messages.
    explicit BubbleBox(bool fromTeam) : m_team(fromTeam) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A half-pixel inset keeps the one-pixel border on whole pixels and inside the widget's
        // rectangle.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, m_team ? AppColors::panel() : AppColors::teal50());
        p.setPen(QPen(m_team ? AppColors::line() : AppColors::teal100(), 1));
        p.drawPath(path);
    }

private:
    bool m_team;
};

// A multipart post whose answer, whatever it holds, counts as done (an empty body too).
QCoro::Task<Json> postForm(QString path, QMap<QString, QString> fields) {
    // Posts the fields as multipart. A null answer becomes an empty object, so callers can always
    // read fields from it.
    auto posting = ApiClient::instance().postMultipart(path, fields);
    const Json answer = co_await posting;
    co_return answer.is_null() ? Json::object() : answer;
}

}  // namespace

// ---- small rules

namespace {
// The quick answers in one shop's words: a pharmacy sells medicines, every other kind products.
QList<HelpTopic> topicsFor(bool medicines) {
    // The item word and its Urdu forms are put into the texts through %1, so one table serves both
    // kinds of shop.
    const QString item = medicines ? QStringLiteral("medicine") : QStringLiteral("product");
    const QString itemUrdu = medicines ? QStringLiteral("dawai") : QStringLiteral("product");
    const QString newItemUrdu = medicines ? QStringLiteral("nayi dawai") : QStringLiteral("naya product");
    return {
        {QStringLiteral("How do I make a sale?"), QStringLiteral("Sale kaise karein?"),
         QStringLiteral("Tap New Sale, search or scan the %1 and set the quantity. Pick a customer if needed, "
                        "add a discount, choose Paid in full, Partial or Udhaar, then tap Save sale. Print the "
                        "receipt or share it on WhatsApp.")
             .arg(item),
         QStringLiteral("New Sale dabayein, %1 talash ya scan karein aur miqdar likhein. Zaroorat ho to gahak "
                        "chunein, discount lagayein, Paid in full, Partial ya Udhaar chunein, phir Save sale "
                        "dabayein. Raseed print karein ya WhatsApp par bhejein.")
             .arg(itemUrdu)},
        {QStringLiteral("How do I receive udhaar?"), QStringLiteral("Udhaar kaise wasool karein?"),
         QStringLiteral("Open Udhaar & payments and tap Receive payment, or open the customer and tap Receive "
                        "payment. Enter the amount and method; the receipt and the new balance are shown."),
         QStringLiteral("Udhaar & payments khol kar Receive payment dabayein, ya gahak khol kar Receive payment. "
                        "Raqam aur tareeqa likhein; raseed aur naya baqaya nazar aayega.")},
        // The screens' own names: Products > New product (not a medicines page), whose form takes no
        // stock: stock comes in with Add stock.
        {QStringLiteral("How do I add stock or a new %1?").arg(item),
         QStringLiteral("Stock ya %1 kaise daalein?").arg(newItemUrdu),
         QStringLiteral("New stock from a supplier: Purchases > Add stock, with batch no and expiry for each line. A "
                        "new %1: Products > New product, then bring its stock in with Add stock. Correct a count: "
                        "Inventory > Count.")
             .arg(item),
         QStringLiteral("Supplier se naya stock: Purchases > Add stock, har line ka batch number aur expiry ke sath. "
                        "%1: Products > New product, phir us ka stock Add stock se daalein. Ginti theek karein: "
                        "Inventory > Count.")
             .arg(newItemUrdu.left(1).toUpper() + newItemUrdu.mid(1))},
        {QStringLiteral("How do I use the phone app with this shop?"),
         QStringLiteral("Phone app is dukaan ke sath kaise chalayein?"),
         QStringLiteral("In the Kasro Android app open Settings, turn on Online mode, tap I have an account and log "
                        "in. Each staff member uses their own login."),
         QStringLiteral("Kasro Android app mein Settings kholein, Online mode on karein, I have an account daba kar "
                        "log in karein. Har staff apna login istemal kare.")},
        {QStringLiteral("How do I set up my printer?"), QStringLiteral("Printer kaise set karein?"),
         QStringLiteral("Go to Settings > Printer and choose your paper: 58 mm or 80 mm roll for thermal printers, A5 "
                        "or A4 for laser and inkjet. Then use Test print. In the print window choose your printer, "
                        "set Margins to None, turn off Headers and footers and turn on Background graphics."),
         QStringLiteral("Settings > Printer mein apna kaghaz chunein: thermal printer ke liye 58 mm ya 80 mm roll, "
                        "laser aur inkjet ke liye A5 ya A4. Phir Test print karein. Print window mein printer "
                        "chunein, Margins None karein, Headers and footers band karein aur Background graphics on "
                        "karein.")},
        // The Team page's button reads "Add person".
        {QStringLiteral("How do I add a cashier or manager?"), QStringLiteral("Cashier ya manager kaise banayein?"),
         QStringLiteral("Owner only: Team > Add person. Give an email and a password, and choose Manager or "
                        "Cashier. Then open Roles & permissions to tick what each role can open and do."),
         QStringLiteral("Sirf malik: Team > Add person. Email aur password dein, aur Manager ya Cashier chunein. "
                        "Phir Roles & permissions mein tick karein ke har role kya khol aur kar sakta hai.")},
        {QStringLiteral("I forgot my password"), QStringLiteral("Password bhool gaya"),
         QStringLiteral("Staff: ask the shop owner to set a new one in Team. Owner: contact support on WhatsApp from "
                        "your registered number."),
         QStringLiteral("Staff: malik se Team mein naya password lagwayein. Malik: apne registered number se "
                        "WhatsApp par support se rabta karein.")},
        // The Data & sync page's button reads "Save backup file".
        {QStringLiteral("How do I keep a copy of my data?"), QStringLiteral("Apne data ki copy kaise rakhein?"),
         QStringLiteral("Data & sync > Save backup file saves one file with everything. Keep it on your computer or "
                        "Google Drive."),
         QStringLiteral("Data & sync > Save backup file se sab kuch aik file mein save hota hai. Isay computer ya "
                        "Google Drive par rakhein.")},
    };
}
}  // namespace

// Both lists are built once, at the first call. The shop's kind setting is read on each call to
// pick one; the page calls this only while building its answer cards.
const QList<HelpTopic>& helpTopics() {
    static const QList<HelpTopic> forMedicines = topicsFor(true);
    static const QList<HelpTopic> forProducts = topicsFor(false);
    return kindSellsMedicines(Session::instance().setting(QStringLiteral("biz_kind"))) ? forMedicines : forProducts;
}

// An unknown or empty key falls back to the "Other" label.
QString _topicLabel(const QString& key) {
    for (const auto& [k, label] : topics())
        if (k == key) return label;
    return QStringLiteral("Other");
}

// Only "answered" and "closed" are recognised; any other status, empty included, shows as Open
// with the warning tone.
std::pair<QString, Tone> _statusPill(const QString& status) {
    if (status == QLatin1String("answered")) return {QStringLiteral("Answered"), Tone::ok};
    if (status == QLatin1String("closed")) return {QStringLiteral("Closed"), Tone::neutral};
    return {QStringLiteral("Open"), Tone::warn};
}

// Whitespace is removed and the number placed in a tel URL. For example, "12 34 5" becomes
// "tel:12345".
QString supportDialLink(const QString& phone) {
    QString number = phone;
    number.remove(QRegularExpression(QStringLiteral("\\s")));
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(number);
    return QString::fromUtf8(url.toEncoded());
}

// The chat link's greeting ends with the shop's name, so the team can tell which shop wrote.
QString supportChatLinkFor(const QString& whatsapp, const QString& shopName) {
    // The greeting is sent as written, in English.
    return chatLinkTo(whatsapp, QStringLiteral("Assalam o Alaikum, I need help with Kasro. Shop: ") + shopName);
}

// ---- a request row

_RequestRow::_RequestRow(const Json& request, std::function<void(qint64)> onOpen, QWidget* parent)
    : QWidget(parent), m_request(request), m_id(asInt(request.value("id", Json()))), m_onOpen(std::move(onOpen)) {
    // The request JSON is kept so retranslate() can rebuild the topic and date line. The id is
    // read once, for the title and the open callback.
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new KitText(QString(), TextStyle{14, 600});
    m_title->setTranslated(false);  // the service's subject
    // Elided rather than wrapped, so every row stays two lines high whatever the subject's length.
    m_title->setFit(KitText::Fit::Elide);
    // The title reads "#", the id, a space and the subject, exactly as the service sent it.
    m_title->setText(QStringLiteral("#") + QString::number(m_id) + QLatin1Char(' ') +
                     asStr(request.value("subject", Json())));
    m_sub = new KitText(QString(), muted(12.5));
    m_sub->setTranslated(false);
    m_sub->setFit(KitText::Fit::Elide);
    texts->addWidget(m_title);
    texts->addWidget(m_sub);
    row->addLayout(texts, 1);
    // The pill's label and tone come from the status once; a changed status needs the row to be
    // rebuilt.
    const auto [label, tone] = _statusPill(asStr(request.value("status", Json())));
    m_pill = new Pill(label, tone);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    retranslate();
}

void _RequestRow::retranslate() {
    // The topic label is translated, but the date goes through Fmt::date unchanged, so only the
    // topic follows the language.
    m_sub->setText(kasro::tr(_topicLabel(asStr(m_request.value("topic", Json())))) + QStringLiteral(" · ") +
                   Fmt::date(asStr(m_request.value("updated_at", Json()))));
}

void _RequestRow::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the row opens the request, passing its id to the page's
    // callback.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onOpen(m_id);
}

// ---- a quick answer

_AnswerCard::_AnswerCard(const HelpTopic& topic, QWidget* parent) : QWidget(parent), m_topic(topic) {
    // The question header and the answer share one column inside an AppCard; the answer's
    // visibility follows m_open.
    QVBoxLayout* col = nullptr;
    QWidget* inner = column(&col, 8);
    m_header = new QWidget;
    m_header->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_question = new KitText(QString(), TextStyle{14, 600});
    m_question->setTranslated(false);  // both languages are carried
    row->addWidget(m_question, 1);
    m_chevron = new IconGlyph(QStringLiteral("expand_more"), 20, &AppColors::muted);
    row->addWidget(m_chevron);
    col->addWidget(m_header);
    m_answer = new KitText(QString(), TextStyle{13.5, 400, 0, 1.45, &AppColors::inkSoft});
    m_answer->setTranslated(false);
    col->addWidget(m_answer);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(inner, {.insets = {14, 12, 14, 12}}));
    // The card filters its own header's events, unlike the manual cards, which use a separate
    // filter object.
    m_header->installEventFilter(this);
    // The initial sync sets the texts in the current language and hides the answer until the card
    // is opened.
    sync();
}

void _AnswerCard::sync() {
    // The language is read on each sync, so the page's retranslate() switches both texts by
    // calling sync().
    const bool urdu = Lang::instance().isUrdu();
    m_question->setText(urdu ? m_topic.questionUrdu : m_topic.question);
    m_answer->setText(urdu ? m_topic.answerUrdu : m_topic.answer);
    m_answer->setVisible(m_open);
    static_cast<IconGlyph*>(m_chevron)->setIconName(m_open ? QStringLiteral("expand_less")
                                                           : QStringLiteral("expand_more"));
}

void _AnswerCard::setOpen(bool open) {
    m_open = open;
    sync();
}

bool _AnswerCard::eventFilter(QObject* watched, QEvent* event) {
    // A release on the header toggles the card and is consumed; every other event goes to the base
    // filter.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        setOpen(!m_open);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the new request dialog

_NewRequestDialog::_NewRequestDialog(QWidget* parent) : QWidget(parent) {
    // One checkable chip per topic, in topics() order, named by its key.
    auto* chips = new FlowRow(8);
    for (const auto& [key, label] : topics()) {
        auto* chip = new ChoiceChip(QString());
        chip->setObjectName(key);
        chip->setCheckable(true);
        // The key is copied into a plain QString for the click lambda to capture.
        const QString k = key;
        connect(chip, &QAbstractButton::clicked, this, [this, k] { chooseTopic(k); });
        chips->add(chip);
        m_chips << chip;
    }
    m_subject = FormField::make(FieldKind::text, QStringLiteral("Subject"));
    m_subject->lineEdit()->setMaxLength(kSubjectMost);
    m_message = FormField::make(FieldKind::text, QStringLiteral("Message"));
    // The message becomes a 4 to 8 line box limited to 3000 characters; the subject stays a single
    // line.
    m_box = linesInto(m_message, 4, 8, kMessageMost);
    m_cancel = new KitButton(QStringLiteral("Cancel"), QString(), &outlinedButtonStyle);
    // Cancel closes the enclosing sheet with no result, if there is one.
    m_cancel->setOnPressed([this] {
        if (auto* sheet = findAncestor<AppSheet>(this)) sheet->dismiss();
    });
    // Sending runs as a detached coroutine, so the button's handler returns at once.
    m_send = new BusyButton(QStringLiteral("Send"), [this] { startDetached(_send()); });
    auto* body = new SheetBody(QStringLiteral("New request"),
                               {chips, m_subject, m_message, new FormActions({m_send, m_cancel})});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body);
    // Resyncs when the look changes, to redo the chip texts and the button label.
    onLookChanged(this, [this] { sync(); });
    sync();
}

void _NewRequestDialog::chooseTopic(const QString& key) {
    m_topic = key;
    sync();
}

void _NewRequestDialog::sync() {
    for (int i = 0; i < m_chips.size(); ++i) {
        // Chips and topics share indexes because the chips were built from the same list.
        m_chips[i]->setText(kasro::tr(topics()[i].second));
        // Only the chip whose key equals the chosen topic is checked, so the chips act as single
        // choice.
        m_chips[i]->setChecked(topics()[i].first == m_topic);
    }
    m_send->setLabel(m_sending ? QStringLiteral("Sending...") : QStringLiteral("Send"));
    // While sending, both Send and Cancel are disabled, so the sheet cannot be dismissed
    // mid-request from its own button.
    m_send->setEnabled(!m_sending);
    m_cancel->setEnabled(!m_sending);
}

QCoro::Task<> _NewRequestDialog::_send() {
    // A second press during a send does nothing.
    if (m_sending) co_return;
    // Watches for the dialog being deleted while the post is awaited.
    QPointer<_NewRequestDialog> self(this);
    const QString subject = m_subject->text().trimmed();
    const QString message = m_message->text().trimmed();
    // Lengths are measured after trimming. For example, a subject of "  hi  " trims to 2
    // characters and fails the minimum of 3.
    const bool subjectShort = subject.size() < 3;
    const bool messageShort = message.size() < 5;
    // Both errors are set on every attempt, so a field the user corrected loses its old error.
    m_subject->setError(subjectShort ? std::optional<QString>(QStringLiteral("Write a short subject")) : std::nullopt,
                        true);
    m_message->setError(messageShort ? std::optional<QString>(QStringLiteral("Tell us a little more")) : std::nullopt,
                        true);
    // Nothing is sent while either field is too short.
    if (subjectShort || messageShort) co_return;
    m_sending = true;
    sync();
    QMap<QString, QString> fields{
        {QStringLiteral("topic"), m_topic}, {QStringLiteral("subject"), subject}, {QStringLiteral("message"), message}};
    // The request is passed as a factory that apiCall invokes. On failure apiCall reports the
    // error and gives an empty optional.
    std::function<QCoro::Task<Json>()> request = [fields] {
        return postForm(QStringLiteral("/support/requests"), fields);
    };
    auto sending = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await sending;
    // If the sheet was closed while waiting, nothing more is touched.
    if (!self) co_return;
    m_sending = false;
    sync();
    // On failure the dialog stays open with its text, and Send is enabled again.
    if (!answer) co_return;
    showToast(this, QStringLiteral("Request sent"));
    // Closes the sheet with the new request's id read from the answer; the page awaits this id to
    // open the thread.
    if (auto* sheet = findAncestor<AppSheet>(this)) sheet->closeWith(qint64(asInt(asMap(*answer).value("id", Json()))));
}

// ---- the request page

_ThreadScreen::_ThreadScreen(qint64 id, QWidget* parent) : PageFrame(QStringLiteral("Support"), parent), m_id(id) {
    bar()->titleText()->setTranslated(false);  // "#id subject" once read
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The page has three states, each filling the body: spinner, error text and the thread. sync()
    // shows one of them.
    m_spinner = new LoadingView;
    outer->addWidget(m_spinner, 1);
    m_errorText = new KitText(QString(), muted(14));
    m_errorText->setTranslated(false);  // the service's message
    m_errorText->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_errorText, 1);

    m_body = new QWidget;
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* listBox = new QWidget;
    listBox->setAutoFillBackground(false);
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(16, 12, 16, 16);
    m_list->setSpacing(10);
    // The status pill sits first in the message list. Bubbles are inserted from index 1, before
    // the trailing stretch.
    m_pill = new Pill(QStringLiteral("Open"), Tone::warn);
    auto* pillRow = new QHBoxLayout;
    pillRow->addWidget(m_pill);
    pillRow->addStretch(1);
    m_list->addLayout(pillRow);
    m_list->addStretch(1);
    m_scroll->setWidget(listBox);
    col->addWidget(m_scroll, 1);

    // Shown in place of the reply row when the request is closed.
    m_closed =
        new KitText(QStringLiteral("This request is closed. Start a new request if you need more help."), muted(13.5));
    m_closed->setContentsMargins(16, 12, 16, 16);
    col->addWidget(m_closed);
    m_replyRow = new QWidget;
    auto* reply = new QHBoxLayout(m_replyRow);
    reply->setContentsMargins(16, 8, 16, 12);
    reply->setSpacing(8);
    m_reply = new QPlainTextEdit;
    m_reply->setTabChangesFocus(true);
    m_reply->setFont(uiFont(14, 400));
    const int lineH = QFontMetrics(m_reply->font()).lineSpacing();
    m_reply->setMinimumHeight(lineH + 20);
    // The reply box grows from one line to four; beyond four lines it scrolls.
    m_reply->setMaximumHeight(lineH * 4 + 20);
    connect(m_reply, &QPlainTextEdit::textChanged, this, [this] {
        // Text over 3000 characters is cut back and the cursor moved to the end; the re-fired
        // change then returns early.
        if (m_reply->toPlainText().size() <= kMessageMost) return;
        QString t = m_reply->toPlainText();
        t.truncate(kMessageMost);
        m_reply->setPlainText(t);
        m_reply->moveCursor(QTextCursor::End);
    });
    reply->addWidget(m_reply, 1);
    m_send = new KitButton(QStringLiteral("Send"), QStringLiteral("send"),
                           [](const QWidget* w) { return filledButtonStyle(w); });
    m_send->setOnPressed([this] { startDetached(_send()); });
    reply->addWidget(m_send, 0, Qt::AlignBottom);
    col->addWidget(m_replyRow);
    outer->addWidget(m_body, 1);

    // The first sync runs before the load, so the spinner shows while the request is read.
    retranslate();
    sync();
    startDetached(_load());
}

void _ThreadScreen::retranslate() { m_reply->setPlaceholderText(kasro::tr(QStringLiteral("Write a reply"))); }

// Builds one message's bubble with its author and date, body and attachment count. Team messages
// sit at the left and the user's own at the right.
QWidget* _ThreadScreen::_bubble(const Json& message) {
    const bool team = asBool(message.value("from_admin", Json()));
    auto* box = new BubbleBox(team);
    box->setObjectName(team ? QStringLiteral("teamBubble") : QStringLiteral("ownBubble"));
    box->setMaximumWidth(560);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    const QString author = team ? kasro::tr(QStringLiteral("Kasro team"))
                                : asStr(message.value("author", Json()), kasro::tr(QStringLiteral("You")));
    auto* head = new KitText(QString(), TextStyle{12, 600, 0, 0, &AppColors::muted});
    head->setTranslated(false);
    head->setText(author + QStringLiteral(" · ") + Fmt::date(asStr(message.value("created_at", Json()))));
    head->setObjectName(QStringLiteral("author"));
    col->addWidget(head);
    const QString text = asStr(message.value("body", Json()));
    // A message with an empty body gets no body label.
    if (!text.isEmpty()) {
        QLabel* body = plainLabel(14, 400);
        body->setObjectName(QStringLiteral("body"));
        body->setText(text);
        paintLabel(body, AppColors::ink());
        col->addWidget(body);
    }
    // Only the count of attached files is shown; the files themselves are not displayed.
    const qint64 files = asInt(message.value("files", Json()));
    if (files > 0) {
        auto* pictures = new KitText(QString(), TextStyle{12, 400, 0, 0, &AppColors::muted});
        pictures->setTranslated(false);
        pictures->setText(QString::number(files) + QLatin1Char(' ') + kasro::tr(QStringLiteral("picture(s) attached")));
        pictures->setObjectName(QStringLiteral("files"));
        col->addWidget(pictures);
    }
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // A stretch before the user's own bubble pushes it to the right; for team messages the stretch
    // comes after it.
    if (!team) line->addStretch(1);
    // Stretch 4 against 1 gives the bubble up to four fifths of the row's spare width, still
    // capped at 560.
    line->addWidget(box, 4);
    if (team) line->addStretch(1);
    return row;
}

void _ThreadScreen::sync() {
    const bool have = m_thread.has_value();
    // The spinner shows while there is neither a thread nor an error.
    m_spinner->setVisible(!have && !m_error);
    m_errorText->setVisible(!have && m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    m_body->setVisible(have);
    // With no thread yet, the title stays the translated "Support".
    if (!have) {
        bar()->setTitle(kasro::tr(QStringLiteral("Support")));
        return;
    }
    const Json& t = *m_thread;
    // The title becomes "#", the id and the subject, which is why the bar's title is marked
    // untranslated.
    bar()->setTitle(QStringLiteral("#") + QString::number(m_id) + QLatin1Char(' ') + asStr(t.value("subject", Json())));
    const QString status = asStr(t.value("status", Json()));
    const auto [label, tone] = _statusPill(status);
    m_pill->setText(label);
    m_pill->setTone(tone);
    // All bubbles are deleted and rebuilt on every sync from the stored thread.
    for (QWidget* b : std::as_const(m_bubbles)) delete b;
    m_bubbles.clear();
    // Starts at 1, after the pill row, so messages appear in thread order below the pill.
    int at = 1;
    for (const Json& message : asList(t.value("thread", Json()))) {
        QWidget* b = _bubble(message);
        m_list->insertWidget(at++, b);
        m_bubbles << b;
    }
    // A closed request hides the reply row and shows the closed note instead.
    const bool closed = status == QLatin1String("closed");
    m_closed->setVisible(closed);
    m_replyRow->setVisible(!closed);
    m_send->setLabel(m_sending ? QStringLiteral("Sending...") : QStringLiteral("Send"));
    m_send->setEnabled(!m_sending);
}

QCoro::Task<> _ThreadScreen::_load() {
    QPointer<_ThreadScreen> self(this);
    auto reading = ApiClient::instance().get(QStringLiteral("/support/requests/") + QString::number(m_id));
    // An ApiException stores the service's message as the error. Any other failure returns before
    // sync(), leaving the page as it was.
    try {
        const Json answer = co_await reading;
        if (!self) co_return;
        m_thread = asMap(answer);
        // A later failed reload keeps the loaded thread on screen, because sync() tests m_thread
        // before the error.
        m_error.reset();
    } catch (const ApiException& e) {
        if (!self) co_return;
        m_error = e.message;
    } catch (...) {
        co_return;  // the page keeps its spinner
    }
    sync();
    // Scrolls to the bottom, where the newest message is.
    if (m_scroll) m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

QCoro::Task<> _ThreadScreen::_send() {
    const QString text = m_reply->toPlainText().trimmed();
    // Empty replies and presses during a send are ignored.
    if (text.isEmpty() || m_sending) co_return;
    QPointer<_ThreadScreen> self(this);
    m_sending = true;
    sync();
    const QString path = QStringLiteral("/support/requests/") + QString::number(m_id) + QStringLiteral("/messages");
    QMap<QString, QString> fields{{QStringLiteral("message"), text}};
    std::function<QCoro::Task<Json>()> request = [path, fields] { return postForm(path, fields); };
    auto sending = apiCall<Json>(this, request);
    const std::optional<Json> answer = co_await sending;
    if (!self) co_return;
    m_sending = false;
    sync();
    // A failure was shown by apiCall and the text stays.
    if (!answer) co_return;
    // The box is cleared only after success. The thread is then reloaded so the sent message shows
    // as a bubble.
    m_reply->clear();
    auto reloading = _load();
    co_await reloading;
}

// ---- the page

SupportScreen::SupportScreen(QWidget* parent) : PageFrame(QStringLiteral("Support"), parent) {
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = m_scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(12);
    m_head = new PageHead(QStringLiteral("Support"), QStringLiteral("Talk to us, or find a quick answer"), {},
                          QMargins(0, 0, 0, 4));
    col->addWidget(m_head);
    // The first pair of columns holds the contact and share cards, the second the requests and the
    // quick answers.
    m_top = new DeskColumns({_contactCard()}, {_shareCard()});
    col->addWidget(m_top);
    col->addWidget(new DeskColumns({_requestsPart()}, {_answers()}));
    col->addStretch(1);
    scroll->setWidget(new Constrained(content));
    // Pulling down reloads both the contact config and the request list.
    new PullToRefresh(scroll, [this] {
        startDetached(_loadConfig());
        startDetached(_load());
    });

    // A session change resyncs: the shop name, the signed-in line and online mode may all have
    // changed.
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    // Crossing the wide threshold switches between the bar and the page heading.
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    sync();
    // Both loads start after the first sync, so the contact card shows its defaults until the
    // config arrives.
    startDetached(_loadConfig());
    startDetached(_load());
}

bool SupportScreen::_online() const { return Session::instance().isOnlineMode(); }

// Reads a string from the loaded support config, or returns the fallback when the key is absent.
QString SupportScreen::supportValue(const char* key, const QString& fallback) const {
    return asStr(m_support.value(key, Json()), fallback);
}

QWidget* SupportScreen::_contactCard() {
    QVBoxLayout* col = nullptr;
    QWidget* inner = column(&col, 10);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new IconGlyph(QStringLiteral("support_agent"), 26, fixedColor(Qt::white)));
    m_company = new KitText(QString(), white(17, 700));
    m_company->setTranslated(false);
    head->addWidget(m_company, 1);
    col->addLayout(head);
    col->addWidget(
        new KitText(QStringLiteral("Stuck on something? Call or message us. We are happy to help."), white(13.5)));
    m_phone = plainLabel(24, 800);
    col->addWidget(m_phone);
    m_hours = new KitText(QString(), white(13));
    m_hours->setTranslated(false);
    col->addWidget(m_hours);
    m_email = plainLabel(13.5, 400);
    col->addWidget(m_email);
    auto* buttons = new FlowRow(8);
    m_whatsApp = new KitButton(QStringLiteral("WhatsApp"), QStringLiteral("chat"), amberButtonStyle());
    m_whatsApp->setTranslated(false);
    m_whatsApp->setOnPressed([this] {
        // The chat number comes from the config, or supportPhone() without one, and the greeting
        // carries the shop's name.
        startDetached(openLink(
            this, supportChatLinkFor(supportValue("whatsapp", supportPhone()), Session::instance().shopName())));
    });
    // Starts from the outlined style and recolours it white with no fill, to sit on the dark
    // primary card.
    ButtonStyle onPrimary = outlinedButtonStyle(this);
    onPrimary.foreground = fixedColor(Qt::white);
    onPrimary.border = fixedColor(Qt::white);
    onPrimary.background = {};
    m_call = new KitButton(QStringLiteral("Call"), QStringLiteral("call"), onPrimary);
    m_call->setOnPressed(
        [this] { startDetached(openLink(this, supportDialLink(supportValue("phone", supportPhone())))); });
    m_copy = new KitButton(QStringLiteral("Copy number"), QStringLiteral("content_copy"), onPrimary);
    m_copy->setOnPressed([this] {
        // Copies the same number the Call button dials and confirms with a toast.
        QGuiApplication::clipboard()->setText(supportValue("phone", supportPhone()));
        showToast(this, QStringLiteral("Number copied"));
    });
    buttons->add(m_whatsApp);
    buttons->add(m_call);
    buttons->add(m_copy);
    col->addWidget(buttons);
    return new AppCard(inner, {.insets = {18, 18, 18, 18}, .color = &AppColors::teal700});
}

QWidget* SupportScreen::_shareCard() {
    QVBoxLayout* col = nullptr;
    QWidget* inner = column(&col, 10);
    col->addWidget(new KitText(QStringLiteral("Share this when you contact us"), titleSmallStyle(15)));
    m_shopRow = new InfoRow(QStringLiteral("Shop"), QString());
    m_signedIn = new InfoRow(QStringLiteral("Signed in as"), QString());
    // The version reads as the app version followed by the build number in brackets.
    m_version = new InfoRow(QStringLiteral("App version"),
                            appVersion() + QStringLiteral(" (") + QString::number(appBuild()) + QLatin1Char(')'));
    col->addWidget(m_shopRow);
    col->addWidget(m_signedIn);
    col->addWidget(m_version);
    m_manual = new KitButton(QStringLiteral("User manual"), QStringLiteral("menu_book"), &outlinedButtonStyle);
    // Opens the manual by its screen id, the row registered in the help screens.
    m_manual->setOnPressed([this] { startScreen(this, QStringLiteral("help.manual")); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_manual);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);
    return new AppCard(inner);
}

QWidget* SupportScreen::_requestsPart() {
    QVBoxLayout* col = nullptr;
    QWidget* part = column(&col, 0);
    // The New request button sits in the section header; sync() shows it only in online mode.
    m_new = new KitButton(QStringLiteral("New request"), QStringLiteral("add"), amberButtonStyle({0, 36}));
    m_new->setOnPressed([this] { startDetached(_newRequest()); });
    col->addWidget(new SectionHeader(QStringLiteral("My requests"), m_new, QMargins(2, 4, 2, 8)));
    QVBoxLayout* cardCol = nullptr;
    QWidget* inner = column(&cardCol, 0);
    m_offline = new KitText(QStringLiteral("Requests to our team need an Online plan and internet. On the Offline "
                                           "plan please use WhatsApp or call."),
                            muted(13.5));
    cardCol->addWidget(m_offline);
    m_spinner = new LoadingView;
    cardCol->addWidget(m_spinner);
    m_errorBox = new QWidget;
    auto* errorCol = new QVBoxLayout(m_errorBox);
    errorCol->setContentsMargins(0, 0, 0, 0);
    errorCol->setSpacing(8);
    m_errorText = new KitText(QString(), muted(13.5));
    errorCol->addWidget(m_errorText);
    m_retry = new KitButton(QStringLiteral("Try again"), QStringLiteral("refresh"), &outlinedButtonStyle);
    m_retry->setOnPressed([this] { startDetached(_load()); });
    auto* retryRow = new QHBoxLayout;
    retryRow->addWidget(m_retry);
    retryRow->addStretch(1);
    errorCol->addLayout(retryRow);
    cardCol->addWidget(m_errorBox);
    m_empty = new KitText(QStringLiteral("No requests yet. Write to us and the reply will show here."), muted(13.5));
    cardCol->addWidget(m_empty);
    // The rows live in this box. sync() shows or hides it through m_rowsCol's parent widget.
    auto* rowsBox = new QWidget;
    m_rowsCol = new QVBoxLayout(rowsBox);
    m_rowsCol->setContentsMargins(0, 0, 0, 0);
    m_rowsCol->setSpacing(0);
    cardCol->addWidget(rowsBox);
    col->addWidget(new AppCard(inner, {.insets = {16, 10, 16, 10}}));
    return part;
}

QWidget* SupportScreen::_answers() {
    QVBoxLayout* col = nullptr;
    QWidget* part = column(&col, 8);
    auto* header = new SectionHeader(QStringLiteral("Quick answers"), nullptr, QMargins(2, 4, 2, 0));
    header->followLayout();
    col->addWidget(header);
    // The answer cards are built once from helpTopics() as they stand when the page is built.
    for (const HelpTopic& t : helpTopics()) {
        auto* card = new _AnswerCard(t);
        m_answers << card;
        col->addWidget(card);
    }
    return part;
}

void SupportScreen::retranslate() {
    // The signed-in line is the user's name and the translated role label.
    m_signedIn->setValue(Session::instance().userName() + QStringLiteral(", ") +
                         kasro::tr(roleLabel(Session::instance().role())));
    for (_RequestRow* r : std::as_const(m_rows)) r->retranslate();
    for (_AnswerCard* a : std::as_const(m_answers)) a->sync();
    // The error text is never passed through translation automatically. Only the page's own "Could
    // not load" is translated; service messages are shown as sent.
    m_errorText->setTranslated(false);
    if (m_error) m_errorText->setText(*m_error == QLatin1String("Could not load") ? kasro::tr(*m_error) : *m_error);
}

void SupportScreen::sync() {
    const bool wide = isWideLayout(this);
    bar()->setVisible(!wide);
    m_head->setVisible(wide);
    // Contact fields use the config's values, or built-in defaults until the config loads.
    m_company->setText(supportValue("company", QStringLiteral("Velmor Vude")));
    m_phone->setText(supportValue("phone", supportPhone()));
    const QString hours = supportValue("hours", QString());
    m_hours->setText(hours);
    m_hours->setVisible(!hours.isEmpty());
    m_email->setText(supportValue("email", QString()));
    // White on the primary colour, as the card's other texts.
    paintLabel(m_phone, Qt::white);
    paintLabel(m_email, Qt::white);
    m_shopRow->setValue(Session::instance().shopName());
    // Every sync also retranslates, so language-dependent texts are refreshed with it.
    retranslate();
    const bool online = _online();
    m_new->setVisible(online);
    m_offline->setVisible(!online);
    m_spinner->setVisible(online && m_loading);
    m_errorBox->setVisible(online && !m_loading && m_error.has_value());
    // Rows or the empty text show only when online, no longer loading and without an error.
    const bool listed = online && !m_loading && !m_error;
    m_empty->setVisible(listed && m_rows.isEmpty());
    m_rowsCol->parentWidget()->setVisible(listed && !m_rows.isEmpty());
}

void SupportScreen::showRows() {
    // The old rows are deleted, along with the dividers, found by object name among the box's
    // direct children.
    for (_RequestRow* r : std::as_const(m_rows)) delete r;
    m_rows.clear();
    for (QObject* divider :
         m_rowsCol->parentWidget()->findChildren<QObject*>(QStringLiteral("divider"), Qt::FindDirectChildrenOnly))
        delete divider;
    QPointer<SupportScreen> self(this);
    // The callback holds a QPointer, so a tap after the page is gone opens nothing.
    auto open = [self](qint64 id) {
        if (self) startDetached(self->_openThread(id));
    };
    for (const Json& r : asList(m_requests)) {
        // A divider goes before every row but the first, so only gaps between rows get one.
        if (!m_rows.isEmpty()) {
            auto* divider = new Divider(&AppColors::lineSoft);
            divider->setObjectName(QStringLiteral("divider"));
            m_rowsCol->addWidget(divider);
        }
        auto* row = new _RequestRow(r, open);
        m_rowsCol->addWidget(row);
        m_rows << row;
    }
}

QCoro::Task<> SupportScreen::_loadConfig() {
    QPointer<SupportScreen> self(this);
    auto reading = ApiClient::instance().get(QStringLiteral("/public/config"));
    // On any failure, the previous m_support is kept and the contact card keeps its values.
    Json support = Json::object();
    try {
        const Json config = co_await reading;
        support = asMap(asMap(config).value("support", Json()));
    } catch (...) {
        co_return;  // the contact card keeps its defaults
    }
    if (!self) co_return;
    m_support = support;
    sync();
}

QCoro::Task<> SupportScreen::_load() {
    QPointer<SupportScreen> self(this);
    // Offline, no request is made; loading is cleared so sync() shows the offline note.
    if (!_online()) {
        m_loading = false;
        sync();
        co_return;
    }
    m_loading = true;
    // The error is cleared first, so the spinner replaces any error box during the reload.
    m_error.reset();
    sync();
    auto reading = ApiClient::instance().get(QStringLiteral("/support/requests"));
    std::optional<QString> failed;
    Json list = Json::array();
    try {
        const Json answer = co_await reading;
        list = Json::array();
        // Copies each item into a fresh array.
        for (const Json& r : asList(answer)) list.push_back(r);
    } catch (const ApiException& e) {
        failed = e.message;
    } catch (...) {
        failed = QStringLiteral("Could not load");
    }
    if (!self) co_return;
    m_loading = false;
    m_error = failed;
    // On failure, m_requests and the old rows are kept; they stay hidden while the error box
    // shows.
    if (!failed) {
        m_requests = list;
        showRows();
    }
    sync();
}

QCoro::Task<> SupportScreen::_openThread(qint64 id) {
    QPointer<SupportScreen> self(this);
    // Opens the thread page; once the awaited open completes, the list is reloaded to pick up
    // status changes.
    auto opening = PageStack::forContext(this)->open(new _ThreadScreen(id));
    co_await opening;
    if (!self) co_return;
    auto reloading = _load();
    co_await reloading;
}

QCoro::Task<> SupportScreen::_newRequest() {
    QPointer<SupportScreen> self(this);
    const std::function<QWidget*(AppSheet*)> build = [](AppSheet*) -> QWidget* { return new _NewRequestDialog; };
    // The sheet is limited to 480 wide and completes with the new request's id, or with nothing
    // when dismissed.
    auto dialog = showAppSheet<qint64>(this, build, {.maxWidth = 480});
    const std::optional<qint64> id = co_await dialog;
    // Nothing happens if the sheet was dismissed without an id or the page is gone.
    if (!self || !id) co_return;
    // The list is reloaded first so the new request is listed; then its thread page opens.
    auto reloading = _load();
    co_await reloading;
    if (!self) co_return;
    auto opening = _openThread(*id);
    co_await opening;
}

}  // namespace kasro
