/*
 * Runs the categories page and its card of suggested categories. A LiveList fetches /categories
 * and hands each new set of rows to apply(), which passes the names to the suggestions card,
 * counts the removable rows and refreshes labels and visibility. The card picks a kind of
 * business, shows one chip per table name not yet present, and posts the chosen names one at a
 * time. Removing unused categories asks first, then deletes them one at a time. Session
 * permissions and the window width decide which controls show, and a busy flag on each widget
 * blocks a second run while one is in progress.
 */
#include "screens/products/categories_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "app_state/shop_kind.h"
#include "core/biz_kinds.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/store.h"
#include "screens/common/record_sheet.h"
#include "widgets/feedback.h"
#include "widgets/floating_button.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/row_list.h"
#include "widgets/shell_nav.h"
#include "widgets/stock_kit.h"

namespace kasro {

namespace categories_screen {

// Fallback icon shared by the suggestion chips, the list rows, the empty list and the edit sheets.
const Icon kTag = QStringLiteral("sell");

// A function-local static, so the table is built once, on the first call, and every caller gets a
// reference to that same list.
const QList<QPair<QString, QList<CategorySuggestion>>>& table() {
    // Keys are kinds of business, matched by exact string equality. Each list gives the chips in
    // display order. "general" must stay first, because categorySuggestions falls back to front()
    // for any kind not listed.
    static const QList<QPair<QString, QList<CategorySuggestion>>> kinds{
        {QStringLiteral("general"),
         {{QStringLiteral("General"), QStringLiteral("fluent-emoji-flat:package")},
          {QStringLiteral("Food"), QStringLiteral("fluent-emoji-flat:fork-and-knife")},
          {QStringLiteral("Drinks"), QStringLiteral("fluent-emoji-flat:cup-with-straw")},
          {QStringLiteral("Household"), QStringLiteral("fluent-emoji-flat:house")},
          {QStringLiteral("Personal care"), QStringLiteral("fluent-emoji-flat:soap")},
          {QStringLiteral("Electronics"), QStringLiteral("fluent-emoji-flat:electric-plug")},
          {QStringLiteral("Stationery"), QStringLiteral("fluent-emoji-flat:pencil")},
          {QStringLiteral("Other"), QStringLiteral("fluent-emoji-flat:label")}}},
        {QStringLiteral("grocery"),
         {{QStringLiteral("Rice and flour"), QStringLiteral("fluent-emoji-flat:cooked-rice")},
          {QStringLiteral("Pulses and beans"), QStringLiteral("fluent-emoji-flat:beans")},
          {QStringLiteral("Cooking oil and ghee"), QStringLiteral("fluent-emoji-flat:olive")},
          {QStringLiteral("Spices"), QStringLiteral("fluent-emoji-flat:hot-pepper")},
          {QStringLiteral("Tea and coffee"), QStringLiteral("fluent-emoji-flat:teacup-without-handle")},
          {QStringLiteral("Drinks"), QStringLiteral("fluent-emoji-flat:cup-with-straw")},
          {QStringLiteral("Snacks and biscuits"), QStringLiteral("fluent-emoji-flat:cookie")},
          {QStringLiteral("Dairy and eggs"), QStringLiteral("fluent-emoji-flat:glass-of-milk")},
          {QStringLiteral("Bakery"), QStringLiteral("fluent-emoji-flat:bread")},
          {QStringLiteral("Frozen food"), QStringLiteral("fluent-emoji-flat:ice")},
          {QStringLiteral("Cleaning"), QStringLiteral("fluent-emoji-flat:broom")},
          {QStringLiteral("Personal care"), QStringLiteral("fluent-emoji-flat:soap")},
          {QStringLiteral("Baby care"), QStringLiteral("fluent-emoji-flat:baby-bottle")}}},
        {QStringLiteral("restaurant"),
         {{QStringLiteral("Starters"), QStringLiteral("fluent-emoji-flat:green-salad")},
          {QStringLiteral("Main course"), QStringLiteral("fluent-emoji-flat:curry-rice")},
          {QStringLiteral("BBQ and grill"), QStringLiteral("fluent-emoji-flat:meat-on-bone")},
          {QStringLiteral("Burgers"), QStringLiteral("fluent-emoji-flat:hamburger")},
          {QStringLiteral("Pizza"), QStringLiteral("fluent-emoji-flat:pizza")},
          {QStringLiteral("Rice and biryani"), QStringLiteral("fluent-emoji-flat:cooked-rice")},
          {QStringLiteral("Bread and naan"), QStringLiteral("fluent-emoji-flat:flatbread")},
          {QStringLiteral("Desserts"), QStringLiteral("fluent-emoji-flat:ice-cream")},
          {QStringLiteral("Cold drinks"), QStringLiteral("fluent-emoji-flat:cup-with-straw")},
          {QStringLiteral("Hot drinks"), QStringLiteral("fluent-emoji-flat:hot-beverage")},
          {QStringLiteral("Deals"), QStringLiteral("fluent-emoji-flat:takeout-box")}}},
        {QStringLiteral("coffee"),
         {{QStringLiteral("Coffee"), QStringLiteral("fluent-emoji-flat:hot-beverage")},
          {QStringLiteral("Tea"), QStringLiteral("fluent-emoji-flat:teacup-without-handle")},
          {QStringLiteral("Cold drinks"), QStringLiteral("fluent-emoji-flat:cup-with-straw")},
          {QStringLiteral("Shakes and juices"), QStringLiteral("fluent-emoji-flat:tropical-drink")},
          {QStringLiteral("Sandwiches"), QStringLiteral("fluent-emoji-flat:sandwich")},
          {QStringLiteral("Cakes and pastries"), QStringLiteral("fluent-emoji-flat:shortcake")},
          {QStringLiteral("Snacks"), QStringLiteral("fluent-emoji-flat:french-fries")},
          {QStringLiteral("Beans and packs"), QStringLiteral("fluent-emoji-flat:beans")}}},
        {QStringLiteral("bakery"),
         {{QStringLiteral("Bread"), QStringLiteral("fluent-emoji-flat:bread")},
          {QStringLiteral("Cakes"), QStringLiteral("fluent-emoji-flat:birthday-cake")},
          {QStringLiteral("Pastries"), QStringLiteral("fluent-emoji-flat:croissant")},
          {QStringLiteral("Biscuits and cookies"), QStringLiteral("fluent-emoji-flat:cookie")},
          {QStringLiteral("Sweets"), QStringLiteral("fluent-emoji-flat:candy")},
          {QStringLiteral("Savouries"), QStringLiteral("fluent-emoji-flat:pie")},
          {QStringLiteral("Donuts"), QStringLiteral("fluent-emoji-flat:doughnut")},
          {QStringLiteral("Drinks"), QStringLiteral("fluent-emoji-flat:cup-with-straw")}}},
        {QStringLiteral("produce"),
         {{QStringLiteral("Fruit"), QStringLiteral("fluent-emoji-flat:red-apple")},
          {QStringLiteral("Vegetables"), QStringLiteral("fluent-emoji-flat:carrot")},
          {QStringLiteral("Leafy greens"), QStringLiteral("fluent-emoji-flat:leafy-green")},
          {QStringLiteral("Dry fruit"), QStringLiteral("fluent-emoji-flat:peanuts")},
          {QStringLiteral("Juices"), QStringLiteral("fluent-emoji-flat:tropical-drink")},
          {QStringLiteral("Herbs"), QStringLiteral("fluent-emoji-flat:herb")},
          {QStringLiteral("Seasonal"), QStringLiteral("fluent-emoji-flat:mango")}}},
        {QStringLiteral("meat"),
         {{QStringLiteral("Chicken"), QStringLiteral("fluent-emoji-flat:poultry-leg")},
          {QStringLiteral("Beef"), QStringLiteral("fluent-emoji-flat:cut-of-meat")},
          {QStringLiteral("Mutton"), QStringLiteral("fluent-emoji-flat:meat-on-bone")},
          {QStringLiteral("Fish and seafood"), QStringLiteral("fluent-emoji-flat:fish")},
          {QStringLiteral("BBQ items"), QStringLiteral("fluent-emoji-flat:fire")},
          {QStringLiteral("Frozen"), QStringLiteral("fluent-emoji-flat:ice")},
          {QStringLiteral("Eggs"), QStringLiteral("fluent-emoji-flat:egg")},
          {QStringLiteral("Spices and marinades"), QStringLiteral("fluent-emoji-flat:hot-pepper")}}},
        {QStringLiteral("pharmacy"),
         {{QStringLiteral("Tablets"), QStringLiteral("fluent-emoji-flat:pill")},
          {QStringLiteral("Capsules"), QStringLiteral("fluent-emoji-flat:pill")},
          {QStringLiteral("Syrups"), QStringLiteral("fluent-emoji-flat:test-tube")},
          {QStringLiteral("Injections"), QStringLiteral("fluent-emoji-flat:syringe")},
          {QStringLiteral("Drops"), QStringLiteral("fluent-emoji-flat:droplet")},
          {QStringLiteral("Ointments and creams"), QStringLiteral("fluent-emoji-flat:lotion-bottle")},
          {QStringLiteral("Surgical"), QStringLiteral("fluent-emoji-flat:adhesive-bandage")},
          {QStringLiteral("Baby care"), QStringLiteral("fluent-emoji-flat:baby-bottle")},
          {QStringLiteral("Personal care"), QStringLiteral("fluent-emoji-flat:soap")},
          {QStringLiteral("Devices"), QStringLiteral("fluent-emoji-flat:thermometer")}}},
        {QStringLiteral("electronics"),
         {{QStringLiteral("Mobile phones"), QStringLiteral("fluent-emoji-flat:mobile-phone")},
          {QStringLiteral("Accessories"), QStringLiteral("fluent-emoji-flat:headphone")},
          {QStringLiteral("Chargers and cables"), QStringLiteral("fluent-emoji-flat:electric-plug")},
          {QStringLiteral("Laptops and computers"), QStringLiteral("fluent-emoji-flat:laptop")},
          {QStringLiteral("TV and audio"), QStringLiteral("fluent-emoji-flat:television")},
          {QStringLiteral("Home appliances"), QStringLiteral("fluent-emoji-flat:light-bulb")},
          {QStringLiteral("Batteries"), QStringLiteral("fluent-emoji-flat:battery")},
          {QStringLiteral("Repairs and services"), QStringLiteral("fluent-emoji-flat:wrench")}}},
        {QStringLiteral("retail"),
         {{QStringLiteral("Men"), QStringLiteral("fluent-emoji-flat:necktie")},
          {QStringLiteral("Women"), QStringLiteral("fluent-emoji-flat:dress")},
          {QStringLiteral("Kids"), QStringLiteral("fluent-emoji-flat:t-shirt")},
          {QStringLiteral("Shoes"), QStringLiteral("fluent-emoji-flat:running-shoe")},
          {QStringLiteral("Bags"), QStringLiteral("fluent-emoji-flat:handbag")},
          {QStringLiteral("Watches"), QStringLiteral("fluent-emoji-flat:watch")},
          {QStringLiteral("Accessories"), QStringLiteral("fluent-emoji-flat:sunglasses")},
          {QStringLiteral("Sale"), QStringLiteral("fluent-emoji-flat:label")}}},
        {QStringLiteral("garments"),
         {{QStringLiteral("Unstitched cloth"), QStringLiteral("fluent-emoji-flat:thread")},
          {QStringLiteral("Stitched suits"), QStringLiteral("fluent-emoji-flat:dress")},
          {QStringLiteral("Shirts"), QStringLiteral("fluent-emoji-flat:t-shirt")},
          {QStringLiteral("Trousers and jeans"), QStringLiteral("fluent-emoji-flat:jeans")},
          {QStringLiteral("Shawls and scarves"), QStringLiteral("fluent-emoji-flat:scarf")},
          {QStringLiteral("Kids wear"), QStringLiteral("fluent-emoji-flat:socks")},
          {QStringLiteral("Winter wear"), QStringLiteral("fluent-emoji-flat:coat")},
          {QStringLiteral("Tailoring"), QStringLiteral("fluent-emoji-flat:sewing-needle")}}},
        {QStringLiteral("cosmetics"),
         {{QStringLiteral("Makeup"), QStringLiteral("fluent-emoji-flat:lipstick")},
          {QStringLiteral("Skin care"), QStringLiteral("fluent-emoji-flat:lotion-bottle")},
          {QStringLiteral("Hair care"), QStringLiteral("fluent-emoji-flat:hair-pick")},
          {QStringLiteral("Perfumes"), QStringLiteral("fluent-emoji-flat:sparkles")},
          {QStringLiteral("Nails"), QStringLiteral("fluent-emoji-flat:nail-polish")},
          {QStringLiteral("Gifts"), QStringLiteral("fluent-emoji-flat:wrapped-gift")},
          {QStringLiteral("Jewellery"), QStringLiteral("fluent-emoji-flat:ring")},
          {QStringLiteral("Men grooming"), QStringLiteral("fluent-emoji-flat:razor")}}},
        {QStringLiteral("salon"),
         {{QStringLiteral("Haircut"), QStringLiteral("fluent-emoji-flat:scissors")},
          {QStringLiteral("Hair colour"), QStringLiteral("fluent-emoji-flat:artist-palette")},
          {QStringLiteral("Facial and skin"), QStringLiteral("fluent-emoji-flat:lotion-bottle")},
          {QStringLiteral("Makeup"), QStringLiteral("fluent-emoji-flat:lipstick")},
          {QStringLiteral("Nails"), QStringLiteral("fluent-emoji-flat:nail-polish")},
          {QStringLiteral("Massage and spa"), QStringLiteral("fluent-emoji-flat:person-in-steamy-room")},
          {QStringLiteral("Bridal"), QStringLiteral("fluent-emoji-flat:ring")},
          {QStringLiteral("Products"), QStringLiteral("fluent-emoji-flat:shopping-bags")}}},
        {QStringLiteral("hardware"),
         {{QStringLiteral("Tools"), QStringLiteral("fluent-emoji-flat:hammer-and-wrench")},
          {QStringLiteral("Electrical"), QStringLiteral("fluent-emoji-flat:electric-plug")},
          {QStringLiteral("Plumbing"), QStringLiteral("fluent-emoji-flat:wrench")},
          {QStringLiteral("Paint"), QStringLiteral("fluent-emoji-flat:paintbrush")},
          {QStringLiteral("Nuts and bolts"), QStringLiteral("fluent-emoji-flat:nut-and-bolt")},
          {QStringLiteral("Building material"), QStringLiteral("fluent-emoji-flat:brick")},
          {QStringLiteral("Locks and fittings"), QStringLiteral("fluent-emoji-flat:locked")},
          {QStringLiteral("Safety"), QStringLiteral("fluent-emoji-flat:rescue-workers-helmet")}}},
        {QStringLiteral("jewellery"),
         {{QStringLiteral("Rings"), QStringLiteral("fluent-emoji-flat:ring")},
          {QStringLiteral("Necklaces"), QStringLiteral("fluent-emoji-flat:gem-stone")},
          {QStringLiteral("Earrings"), QStringLiteral("fluent-emoji-flat:sparkles")},
          {QStringLiteral("Bangles and bracelets"), QStringLiteral("fluent-emoji-flat:prayer-beads")},
          {QStringLiteral("Watches"), QStringLiteral("fluent-emoji-flat:watch")},
          {QStringLiteral("Gold"), QStringLiteral("fluent-emoji-flat:coin")},
          {QStringLiteral("Silver"), QStringLiteral("fluent-emoji-flat:crown")},
          {QStringLiteral("Repairs"), QStringLiteral("fluent-emoji-flat:hammer-and-wrench")}}},
        {QStringLiteral("stationery"),
         {{QStringLiteral("Books"), QStringLiteral("fluent-emoji-flat:books")},
          {QStringLiteral("Notebooks"), QStringLiteral("fluent-emoji-flat:notebook")},
          {QStringLiteral("Pens and pencils"), QStringLiteral("fluent-emoji-flat:pencil")},
          {QStringLiteral("Art supplies"), QStringLiteral("fluent-emoji-flat:artist-palette")},
          {QStringLiteral("School bags"), QStringLiteral("fluent-emoji-flat:backpack")},
          {QStringLiteral("Office supplies"), QStringLiteral("fluent-emoji-flat:paperclip")},
          {QStringLiteral("Printing and copies"), QStringLiteral("fluent-emoji-flat:printer")},
          {QStringLiteral("Gifts and cards"), QStringLiteral("fluent-emoji-flat:wrapped-gift")}}},
        {QStringLiteral("auto"),
         {{QStringLiteral("Engine oil"), QStringLiteral("fluent-emoji-flat:oil-drum")},
          {QStringLiteral("Tyres"), QStringLiteral("fluent-emoji-flat:wheel")},
          {QStringLiteral("Batteries"), QStringLiteral("fluent-emoji-flat:battery")},
          {QStringLiteral("Filters"), QStringLiteral("fluent-emoji-flat:gear")},
          {QStringLiteral("Brake parts"), QStringLiteral("fluent-emoji-flat:stop-sign")},
          {QStringLiteral("Lights"), QStringLiteral("fluent-emoji-flat:light-bulb")},
          {QStringLiteral("Accessories"), QStringLiteral("fluent-emoji-flat:automobile")},
          {QStringLiteral("Service"), QStringLiteral("fluent-emoji-flat:wrench")}}},
        {QStringLiteral("toys"),
         {{QStringLiteral("Toys"), QStringLiteral("fluent-emoji-flat:teddy-bear")},
          {QStringLiteral("Games and puzzles"), QStringLiteral("fluent-emoji-flat:puzzle-piece")},
          {QStringLiteral("Dolls"), QStringLiteral("fluent-emoji-flat:nesting-dolls")},
          {QStringLiteral("Cars and remote toys"), QStringLiteral("fluent-emoji-flat:racing-car")},
          {QStringLiteral("Baby care"), QStringLiteral("fluent-emoji-flat:baby-bottle")},
          {QStringLiteral("Kids wear"), QStringLiteral("fluent-emoji-flat:t-shirt")},
          {QStringLiteral("School items"), QStringLiteral("fluent-emoji-flat:backpack")},
          {QStringLiteral("Party items"), QStringLiteral("fluent-emoji-flat:balloon")}}},
        {QStringLiteral("wholesale"),
         {{QStringLiteral("Cartons"), QStringLiteral("fluent-emoji-flat:package")},
          {QStringLiteral("Food items"), QStringLiteral("fluent-emoji-flat:canned-food")},
          {QStringLiteral("Drinks"), QStringLiteral("fluent-emoji-flat:cup-with-straw")},
          {QStringLiteral("Household"), QStringLiteral("fluent-emoji-flat:house")},
          {QStringLiteral("Personal care"), QStringLiteral("fluent-emoji-flat:soap")},
          {QStringLiteral("Tobacco"), QStringLiteral("fluent-emoji-flat:cigarette")},
          {QStringLiteral("Confectionery"), QStringLiteral("fluent-emoji-flat:candy")},
          {QStringLiteral("Packaging"), QStringLiteral("fluent-emoji-flat:shopping-bags")}}},

    };
    // Returning a reference is valid because the static lives until the program ends.
    return kinds;
}

// Compares names without case or surrounding spaces. A stored " Drinks " gives "drinks", which
// matches the suggestion "Drinks" after remaining() lowercases it. A row with no name gives an
// empty key.
QString nameKey(const Json& category) { return asStr(category.value("name", Json())).trimmed().toLower(); }

// Stores the kind last picked on the card; a failure changes nothing.
QCoro::Task<> rememberKind(QString kind) {
    // kind is taken by value because the coroutine keeps it across the suspension; a reference
    // parameter could outlive the caller's string.
    try {
        // Every exception is swallowed, so a failed or offline request leaves the card as it is.
        auto saving =
            ApiClient::instance().put(QStringLiteral("/categories/suggest-kind"), Json{{"kind", toStd(kind)}});
        co_await saving;
    } catch (...) {
        // Only a remembered choice: the card shows the kind picked all the same.
    }
}

}  // namespace categories_screen

// Linear search over about twenty entries. "pharmacy" returns its ten names. An unknown or empty
// kind, such as "bookshop", returns the eight "general" names rather than nothing.
const QList<CategorySuggestion>& categorySuggestions(const QString& kind) {
    for (const auto& [key, list] : categories_screen::table())
        if (key == kind) return list;
    // Always valid, because the table is never empty.
    return categories_screen::table().front().second;
}

// Same search as categorySuggestions, but it tells whether the kind is a real key, so callers can
// tell a genuine match from the fallback.
bool hasSuggestions(const QString& kind) {
    for (const auto& entry : categories_screen::table())
        if (entry.first == kind) return true;
    return false;
}

// ---- the suggestions card

_CategorySuggestions::_CategorySuggestions(QWidget* parent) : QWidget(parent) {
    // Builds the card: a header with badge and texts, the kind picker, a flow row of chips and the
    // "all added" note, all wrapped in one AppCard.
    setObjectName(QStringLiteral("categorySuggestions"));
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new IconBadge(QStringLiteral("lightbulb"), Tone::warn, 40), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new KitText(QStringLiteral("Suggested categories"), titleSmallStyle(15));
    m_line = new KitText(QStringLiteral("Pick your kind of business, then tap the ones you want"),
                         TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_line->setFit(KitText::Fit::Wrap);
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    head->addLayout(texts, 1);
    col->addLayout(head);
    auto* kindLabel = new KitText(QStringLiteral("Kind of business"), TextStyle{12.5, 600, 0, 0, &AppColors::muted});
    col->addWidget(kindLabel);
    m_kindBox = new KitCombo(40);
    m_kindBox->setObjectName(QStringLiteral("kindOfBusiness"));
    // The label is shown and the key is stored as item data. retranslate() later relabels the
    // items from those keys.
    for (const auto& [key, label] : bizKinds()) m_kindBox->addItem(label, key);
    // activated fires only when the user chooses an item, not when rebuild() calls
    // setCurrentIndex, so syncing the combo never triggers _pickKind.
    connect(m_kindBox, &QComboBox::activated, this, [this](int index) {
        const QString key = m_kindBox->itemData(index).toString();
        // Items without a key are ignored. The pick runs detached, so the slot returns at once.
        if (!key.isEmpty()) startDetached(_pickKind(key));
    });
    col->addWidget(m_kindBox);
    m_flow = new FlowRow(8);
    col->addWidget(m_flow);
    // Shown in place of the chips once every name for the kind exists.
    m_done = new KitText(
        QStringLiteral("You have every suggestion for this kind of business. Pick another kind to see more."),
        TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_done->setFit(KitText::Fit::Wrap);
    col->addWidget(m_done);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new AppCard(inner, CardOptions{.insets = QMargins(16, 14, 16, 14)}));

    // Starting kind: the shop's biz_kind setting if the table has it, otherwise "general". With
    // "pharmacy" set, the pharmacy names show at once and nothing is fetched.
    const QString shopKind = Session::instance().setting(QStringLiteral("biz_kind"));
    m_kind = hasSuggestions(shopKind) ? shopKind : QStringLiteral("general");
    // Language changes only relabel the combo items; the chip names are left as they are.
    onLangChanged(this, [this] { retranslate(); });
    // m_names is still empty here, so every suggestion for the kind shows until setCategories
    // brings the real list.
    rebuild();
    // Only when the shop's own kind is unusable (empty or unknown) is the server asked for the
    // kind remembered from an earlier pick.
    if (!hasSuggestions(shopKind)) startDetached(_start());
}

// The QPointer detects whether the card was deleted while the request was pending. Members are
// touched only after that check.
QCoro::Task<> _CategorySuggestions::_start() {
    QPointer<_CategorySuggestions> self(this);
    Json stored;
    try {
        auto reading = ApiClient::instance().get(QStringLiteral("/categories/suggest-kind"));
        stored = co_await reading;
    } catch (...) {
        // Errors are swallowed, so the card keeps "general" or whatever the user picked meanwhile.
        co_return;  // the card keeps the kind it started with
    }
    if (!self) co_return;
    const QString picked = asStr(stored.value("kind", Json()));
    // An unknown or empty stored kind is ignored, and so is the kind already shown, which saves a
    // needless rebuild.
    if (!hasSuggestions(picked) || picked == m_kind) co_return;
    m_kind = picked;
    rebuild();
}

// Called with every fresh list. A non-array clears the names, so every suggestion shows again.
void _CategorySuggestions::setCategories(const Json& categories) {
    m_names.clear();
    if (categories.is_array())
        for (const Json& c : categories) m_names.insert(categories_screen::nameKey(c));
    rebuild();
}

// Keeps table order. A name counts as present when a stored category has the same name ignoring
// case, so chips for newly added names go only after setCategories receives a list that holds
// them.
QList<CategorySuggestion> _CategorySuggestions::remaining() const {
    QList<CategorySuggestion> out;
    for (const CategorySuggestion& s : categorySuggestions(m_kind))
        if (!m_names.contains(s.name.toLower())) out << s;
    return out;
}

// Recreates the whole chip row from m_kind, m_names and m_busy. It is safe to call at any time,
// and every state change goes through it.
void _CategorySuggestions::rebuild() {
    // findData gives -1 when bizKinds() has no item for m_kind; the combo is then left as it is.
    const int at = m_kindBox->findData(m_kind);
    if (at >= 0 && m_kindBox->currentIndex() != at) m_kindBox->setCurrentIndex(at);
    // The chips and "Add all" are made again: the flow row owns and deletes them.
    m_flow->clear();
    m_addAll = nullptr;
    m_chips.clear();
    const QList<CategorySuggestion> left = remaining();
    // Chip and button callbacks run later and may fire after the card is gone, so they hold this
    // guarded pointer rather than this.
    QPointer<_CategorySuggestions> self(this);
    for (const CategorySuggestion& s : left) {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new ItemIcon(s.icon, categories_screen::kTag, Tone::ok, 22), 0, Qt::AlignVCenter);
        auto* name = new KitText(s.name, TextStyle{13, 600});
        // The name stays exactly as in the table, the same string _add posts.
        name->setTranslated(false);
        name->setFit(KitText::Fit::Elide);
        row->addWidget(name);
        // Copied by value, because s refers into the local list `left`, which is gone when the tap
        // arrives.
        const CategorySuggestion one = s;
        auto* chip = new AppCard(inner, CardOptions{.insets = QMargins(10, 6, 12, 6), .onTap = [self, one] {
                                                        if (self) startDetached(self->_add({one}));
                                                    }});
        // A distinct object name per chip, so each one can be found by its suggestion name.
        chip->setObjectName(QStringLiteral("suggestion:") + s.name);
        // Chips made while a post is in progress start disabled, keeping the busy state across
        // rebuilds.
        chip->setEnabled(!m_busy);
        m_flow->add(chip);
        m_chips << chip;
    }
    // "Add all" appears only with two or more names left; a single chip does the same job alone.
    if (left.size() >= 2) {
        m_addAll = new KitButton(QStringLiteral("Add all"), QStringLiteral("add"),
                                 [](const QWidget* c) { return outlinedButtonStyle(c); });
        m_addAll->setObjectName(QStringLiteral("addAllSuggestions"));
        // The list is read at press time, so names that arrived since the last rebuild are not
        // posted again.
        m_addAll->setOnPressed([self] {
            if (self) startDetached(self->_add(self->remaining()));
        });
        m_addAll->setBusy(m_busy);
        m_addAll->setEnabled(!m_busy);
        m_flow->add(m_addAll);
    }
    // Exactly one of the chip row and the "all added" note is visible.
    m_flow->setVisible(!left.isEmpty());
    m_done->setVisible(left.isEmpty());
    retranslate();
}

// Relabels from each item's key through bizKindLabel, so the labels follow the language while the
// keys, and findData, stay the same.
void _CategorySuggestions::retranslate() {
    for (int i = 0; i < m_kindBox->count(); ++i)
        m_kindBox->setItemText(i, kasro::tr(bizKindLabel(m_kindBox->itemData(i).toString())));
}

// Posts the names one at a time, each awaited before the next. m_busy makes a second tap during
// the run return at once, and an empty list does nothing.
QCoro::Task<> _CategorySuggestions::_add(QList<CategorySuggestion> suggestions) {
    if (m_busy || suggestions.isEmpty()) co_return;
    QPointer<_CategorySuggestions> self(this);
    // The tapped chip is still handling its click: it is disabled here, made again only later.
    m_busy = true;
    // Disables the chips and marks "Add all" busy, so nothing more can be queued until the run
    // ends.
    for (QWidget* chip : m_chips) chip->setEnabled(false);
    if (m_addAll) m_addAll->setBusy(true);
    int added = 0;
    for (const CategorySuggestion& s : suggestions) {
        // Only a set failure stops the loop. A 409 leaves it unset and moves on to the next name
        // without counting it.
        std::optional<QString> failure;
        try {
            auto posting =
                ApiClient::instance().post(QStringLiteral("/categories"),
                                           Json{{"name", toStd(s.name)}, {"description", ""}, {"icon", toStd(s.icon)}});
            co_await posting;
            ++added;
        } catch (const ApiException& e) {
            // A category of that name is there already (added elsewhere meanwhile): nothing to do.
            if (e.status != 409) failure = e.message;
        } catch (...) {
            // Errors other than ApiException get the generic message.
            failure = ApiException::generalMessage();
        }
        // The first real failure shows a toast and stops. Names posted before it stay created.
        if (failure) {
            if (self) showToast(self, *failure, {.error = true});
            break;
        }
        // Checked after every await, because the card may be deleted while a post is pending.
        if (!self) co_return;
    }
    if (!self) co_return;
    // Cleared before rebuild(), so the new chips and button come back enabled.
    m_busy = false;
    rebuild();
    // Counts only names actually created. "Add all" on five names with one 409 toasts "4
    // categories added"; one success gives "Added."; none gives no toast.
    if (added == 1)
        showToast(this, QStringLiteral("Added."));
    else if (added > 1)
        showToast(this, kasro::tr(QStringLiteral("{n} categories added"), Json{{"n", added}}));
}

// Unknown kinds are ignored. A valid pick shows its names at once, and remembering it on the
// server runs detached, so a slow request never delays the card.
QCoro::Task<> _CategorySuggestions::_pickKind(QString kind) {
    if (!hasSuggestions(kind)) co_return;
    m_kind = kind;
    rebuild();
    startDetached(categories_screen::rememberKind(kind));
    const Session& s = Session::instance();
    // The pick is also saved as the shop's kind, but only when none is set yet and the user is a
    // manager. Once the shop has a kind, later picks change only the card and the remembered kind.
    if (!s.setting(QStringLiteral("biz_kind")).isEmpty() || !s.isManager()) co_return;
    try {
        auto saving = saveBizKind(kind);
        co_await saving;
    } catch (...) {
        // A guess from a tap on the card: the shop's kind stays unset, as it was.
    }
}

// ---- the page

QString CategoriesScreen::countText(const Json& category) {
    const qint64 n = asInt(category.value("medicines", Json()));
    if (n == 1) return kasro::tr(QStringLiteral("1 product"));
    return kasro::tr(QStringLiteral("{n} products"), Json{{"n", toStd(Fmt::number(double(n)))}});
}

// A true "catalog" flag marks a category from the shared list. Such rows never open for editing,
// never count as unused and are never deleted here.
bool CategoriesScreen::shared(const Json& category) { return asBool(category.value("catalog", Json())); }

// Own categories whose product count, read as a number and truncated to an integer, is 0. A
// non-array gives an empty list.
QList<Json> CategoriesScreen::unused(const Json& categories) {
    QList<Json> out;
    if (!categories.is_array()) return out;
    for (const Json& c : categories)
        if (!shared(c) && qint64(asDouble(asNum(c.value("medicines", Json())))) == 0) out << c;
    return out;
}

// One `add` callback serves both the bar button and the floating button; sync() shows only one of
// them, depending on the width.
CategoriesScreen::CategoriesScreen(QWidget* parent) : PageFrame(QStringLiteral("Categories"), parent) {
    setObjectName(QStringLiteral("categoriesScreen"));
    QPointer<CategoriesScreen> self(this);
    auto add = [self] {
        if (self) startDetached(self->_new());
    };
    m_add = new WebButton(QStringLiteral("Add category"), QStringLiteral("add"), add);
    bar()->addAction(m_add);

    m_header = new QWidget;
    auto* headCol = new QVBoxLayout(m_header);
    headCol->setContentsMargins(0, 0, 0, 8);
    headCol->setSpacing(10);
    m_suggestions = new _CategorySuggestions;
    headCol->addWidget(m_suggestions);
    m_removeRow = new QWidget;
    auto* removeLine = new QHBoxLayout(m_removeRow);
    removeLine->setContentsMargins(0, 0, 0, 0);
    removeLine->addStretch(1);
    // Starts without a label; retranslate() fills it with the current unused count.
    m_remove = new KitButton(QString(), QStringLiteral("cleaning_services"), [](const QWidget* c) {
        ButtonStyle style = outlinedButtonStyle(c);
        style.foreground = &AppColors::redInk;
        return style;
    });
    m_remove->setObjectName(QStringLiteral("removeUnused"));
    m_remove->setTranslated(false);
    // The unused list is taken from the rows shown at press time, not from the count behind the
    // label.
    m_remove->setOnPressed([this] { startDetached(_removeUnused(unused(m_list->rows()))); });
    removeLine->addWidget(m_remove);
    headCol->addWidget(m_removeRow);

    // The fetch callback is called by the list whenever it loads. The tap handler first checks
    // that the screen exists and that the row may be opened.
    m_list =
        new LiveList([]() -> QCoro::Task<Json> { return ApiClient::instance().get(QStringLiteral("/categories")); },
                     painter(), m_header,
                     LiveListOptions{.emptyIcon = categories_screen::kTag,
                                     .emptyTitle = QStringLiteral("No categories yet"),
                                     .emptyMessage = QStringLiteral("Tap a suggestion above, or add your own."),
                                     .onTap = [self](const Json&, int index) {
                                         if (self && self->opens(index)) startDetached(self->_edit(index));
                                     }});
    // Every fresh set of rows goes through apply(), which keeps the card, the count and the
    // visibility in step with the list.
    m_list->setOnData([this](const Json& rows) { apply(rows); });
    auto* box = new QVBoxLayout(body());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_list);
    m_fab = new FloatingButton(QStringLiteral("Category"), QStringLiteral("add"), add, body());

    // Permission changes and width changes both reshow or hide the controls through sync().
    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { sync(); });
    retranslate();
    // Runs once before any data, so controls the user may not use are hidden from the start.
    sync();
}

bool CategoriesScreen::mayAdd() const { return Session::instance().can(QStringLiteral("categories.add")); }
bool CategoriesScreen::mayDelete() const { return Session::instance().can(QStringLiteral("categories.delete")); }
// Opening the edit sheet is allowed with either the edit or the delete permission.
bool CategoriesScreen::mayEdit() const {
    return Session::instance().can(QStringLiteral("categories.edit")) || mayDelete();
}

// Bounds-checks the index against the current rows, so a tap on a row that is no longer there
// opens nothing. Shared rows never open.
bool CategoriesScreen::opens(int index) const {
    const Json& rows = m_list->rows();
    if (!rows.is_array() || index < 0 || size_t(index) >= rows.size()) return false;
    return mayEdit() && !shared(rows[size_t(index)]);
}

// Rows are a fixed 40 px and painted right to left: chevron, then count, then the two-line text in
// what is left after the 38 px tile and a 12 px gap. For a row spanning x 0 to 399 with a 62 px
// count: chevron at 380, count from 312 to 373, text from 50 with width 249.
RowPainter CategoriesScreen::painter() {
    return RowPainter{
        .height = [](const Json&, int) { return 40; },
        .paint =
            [this](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                // The font and pen set below are restored at the end, so they never carry into the
                // next row.
                p.save();
                // The picture: a tile widget per category, kept and drawn into the row.
                const QString uid = asStr(row.value("uid", Json()));
                // One hidden ItemIcon per uid, made on the first paint and reused. It is updated
                // only when its icon, photo or name changes.
                ItemIcon*& icon = m_icons[uid];
                const ItemIconData data = ItemIcon::dataOf(row, QStringLiteral("c"), categories_screen::kTag, 38);
                if (!icon) {
                    // Parented to the screen so it is deleted with it, and hidden so it never
                    // shows as a widget of its own.
                    icon = new ItemIcon(data, this);
                    icon->hide();
                } else if (icon->data().icon != data.icon || icon->data().photoUrl != data.photoUrl ||
                           icon->data().name != data.name) {
                    icon->setData(data);
                }
                icon->resize(38, 38);
                // Grabbed, not rendered through the painter: the row's painter is not the widget's own.
                p.drawPixmap(QPoint(r.left(), r.center().y() - 19), icon->grab());
                const bool own = !shared(row);
                // The chevron shows exactly on the rows that opens() would allow, so it marks the
                // rows that react to a tap.
                const bool chevron = own && mayEdit();
                const QString count = countText(row);
                p.setFont(uiFont(12, 400));
                const int countW = QFontMetrics(p.font()).horizontalAdvance(count) + 2;
                int right = r.right();
                if (chevron) {
                    paintIcon(p, QRectF(right - 19, r.center().y() - 10, 20, 20), QStringLiteral("chevron_right"), 20,
                              AppColors::muted());
                    // 20 px of icon plus a 6 px gap.
                    right -= 26;
                }
                p.setPen(AppColors::muted());
                p.drawText(QRect(right - countW + 1, r.top(), countW, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                           count);
                // The 12 px gap between the count and the text.
                right -= countW + 12;
                const int left = r.left() + 38 + 12;
                // std::max keeps the width at zero rather than negative when the count and chevron
                // fill a narrow row.
                TwoLine::paint(p, QRect(left, r.top(), std::max(0, right - left), r.height()),
                               TwoLine::Lines{.title = asStr(row.value("name", Json())),
                                              .subtitle = own ? asStr(row.value("description", Json()))
                                                              : kasro::tr(QStringLiteral("Shared list"))});
                p.restore();
            }};
}

// The order matters: the count must be set before retranslate() writes it into the label and
// before sync() decides whether the remove row shows.
void CategoriesScreen::apply(const Json& rows) {
    m_suggestions->setCategories(rows);
    m_unused = int(unused(rows).size());
    retranslate();
    sync();
}

void CategoriesScreen::retranslate() {
    // With three unused categories the label reads "Remove unused (3)".
    m_remove->setLabel(kasro::tr(QStringLiteral("Remove unused")) + QStringLiteral(" (") + QString::number(m_unused) +
                       QLatin1Char(')'));
}

void CategoriesScreen::sync() {
    // Wide layouts use the bar button, narrow ones the floating button. The floating button is
    // raised so the list never covers it.
    const bool wide = isWideLayout(this);
    m_add->setVisible(wide && mayAdd());
    m_fab->setVisible(!wide && mayAdd());
    if (m_fab->isVisible()) m_fab->raise();
    m_suggestions->setVisible(mayAdd());
    // Shown only with the delete permission and at least one unused category. Disabled while a
    // removal is running.
    m_removeRow->setVisible(mayDelete() && m_unused > 0);
    m_remove->setEnabled(!m_busy);
    // The empty-list message invites the user to add, so it is hidden for users who may not.
    if (EmptyState* empty = m_list->emptyState())
        if (empty->messageLabel()) empty->messageLabel()->setVisible(mayAdd());
    // isVisibleTo reads each child's own visibility flag even while the header is hidden;
    // isVisible would then read false, and the header could never show again.
    m_header->setVisible(m_suggestions->isVisibleTo(m_header) || m_removeRow->isVisibleTo(m_header));
}

// The permission is checked again when the action runs. The nullopt arguments mean no existing
// record and no extra note.
QCoro::Task<> CategoriesScreen::_new() {
    if (!mayAdd()) co_return;
    auto adding = editRecordSheet(this, QStringLiteral("/categories"), categoryFields(), QStringLiteral("New category"),
                                  std::nullopt, std::nullopt, categories_screen::kTag);
    co_await adding;
}

// Re-checks opens(), because the rows may have changed since the tap. The record is copied before
// the await, so a list reload cannot change what the sheet edits.
QCoro::Task<> CategoriesScreen::_edit(int index) {
    if (!opens(index)) co_return;
    const Json record = m_list->rows()[size_t(index)];
    auto editing =
        editRecordSheet(this, QStringLiteral("/categories"), categoryFields(), QStringLiteral("Edit category"), record,
                        QStringLiteral("Products in this category stay, without a category."), categories_screen::kTag);
    co_await editing;
}

// Returns at once if a removal is already running, the list is empty or the delete permission is
// gone.
QCoro::Task<> CategoriesScreen::_removeUnused(QList<Json> categories) {
    if (m_busy || categories.isEmpty() || !mayDelete()) co_return;
    QPointer<CategoriesScreen> self(this);
    const qint64 n = categories.size();
    auto asking = confirmDialog(
        this, QStringLiteral("Remove unused categories?"),
        kasro::tr(QStringLiteral("{n} categories have no products and will be deleted. Categories with products stay."),
                  Json{{"n", n}}),
        QStringLiteral("Remove unused"), {.danger = true});
    // The screen may close or another run may start while the dialog is open, so both are checked
    // once it returns.
    const bool ok = co_await asking;
    if (!self || !ok || m_busy) co_return;
    // Set before the first delete, and sync() disables the button, so a second press cannot start
    // a parallel run.
    m_busy = true;
    sync();
    int removed = 0;
    for (const Json& c : categories) {
        // Shared rows are skipped again here, although unused() already leaves them out.
        if (shared(c)) continue;
        const QString path = QStringLiteral("/categories/") + asStr(c.value("uid", Json()));
        std::function<QCoro::Task<Json>()> request = [path] { return ApiClient::instance().del(path); };
        // apiCall yields no value when the request fails; the loop then stops, and categories
        // deleted before that stay deleted.
        auto deleting = apiCall<Json>(this, request);
        const std::optional<Json> answer = co_await deleting;
        if (!self) co_return;
        if (!answer) break;
        ++removed;
    }
    m_busy = false;
    sync();
    // Only successful deletions are counted; zero gives no toast.
    if (removed > 0) showToast(this, kasro::tr(QStringLiteral("{n} categories removed"), Json{{"n", removed}}));
}

}  // namespace kasro
