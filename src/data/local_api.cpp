#include "data/local_api.h"

#include <cmath>

#include "core/perms.h"
#include "data/accounts_api.h"
#include "data/records.h"
#include "data/store.h"

namespace kasro {

namespace local_routes {

using Call = LocalApi::Call;
using Route = LocalApi::Route;

Json ok() { return Json::object({{"ok", true}}); }

// A route that only answers "Not found." (after its permission check).
QCoro::Task<Json> missing(Call) {
    throw LocalApi::notFound();
    co_return Json();
}

// ---- typed queries from the query texts

Repo::MedicineQuery medicineQuery(const Call& c) {
    Repo::MedicineQuery q;
    q.catalog = LocalApi::_flag(c.opt("catalog"));
    q.category = c.text("category");
    q.filter = c.text("filter");
    q.limit = c.num("limit");
    q.offset = c.num("offset");
    q.q = c.text("q");
    return q;
}
Repo::BatchQuery batchQuery(const Call& c) {
    Repo::BatchQuery q;
    q.filter = c.text("filter");
    q.limit = c.num("limit");
    q.medicine = c.opt("medicine");
    q.offset = c.num("offset");
    q.q = c.text("q");
    return q;
}
Repo::MoveQuery moveQuery(const Call& c) {
    Repo::MoveQuery q;
    q.limit = c.num("limit");
    q.medicine = c.opt("medicine");
    q.offset = c.num("offset");
    return q;
}
Repo::CustomersQuery customersQuery(const Call& c) {
    Repo::CustomersQuery q;
    q.filter = c.opt("filter").value_or(QStringLiteral("all"));
    q.q = c.text("q");
    q.limit = c.num("limit");
    q.offset = c.num("offset");
    return q;
}
Repo::SalesQuery salesQuery(const Call& c) {
    Repo::SalesQuery q;
    q.customer = c.text("customer");
    q.from = c.text("from");
    q.to = c.text("to");
    q.q = c.text("q");
    q.limit = c.num("limit");
    q.offset = c.num("offset");
    return q;
}
Repo::PaymentsQuery paymentsQuery(const Call& c) {
    Repo::PaymentsQuery q;
    q.customer = c.text("customer");
    q.from = c.text("from");
    q.to = c.text("to");
    q.limit = c.num("limit");
    q.offset = c.num("offset");
    return q;
}
Repo::QuotationsQuery quotationsQuery(const Call& c) {
    Repo::QuotationsQuery q;
    q.status = c.text("status");
    q.q = c.text("q");
    q.limit = c.num("limit");
    q.offset = c.num("offset");
    return q;
}
Repo::ItemsQuery itemsQuery(const Call& c) {
    Repo::ItemsQuery q;
    q.all = c.text("filter") == QLatin1String("all");
    q.category = c.text("category");
    q.from = c.text("from");
    q.medicine = c.text("medicine");
    q.q = c.text("q");
    q.to = c.text("to");
    return q;
}
// The dashboard covers 7, 30 or 90 days; anything else reads as 30.
qint64 dashboardDays(const Call& c) {
    const qint64 days = c.num("days").value_or(30);
    return days == 7 || days == 30 || days == 90 ? days : 30;
}

Repo::SupplierQuery supplierQuery(const Call& c) {
    Repo::SupplierQuery q;
    q.limit = c.num("limit");
    q.offset = c.num("offset");
    q.q = c.text("q");
    return q;
}
Repo::PurchaseQuery purchaseQuery(const Call& c) {
    Repo::PurchaseQuery q;
    q.from = c.text("from");
    q.to = c.text("to");
    q.supplier = c.text("supplier");
    q.q = c.text("q");
    q.limit = c.num("limit");
    q.offset = c.num("offset");
    return q;
}

// ---- body readers

// The text form of a body key, "" when missing.
QString bodyText(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it == body.end() ? QString() : textOf(*it);
}
// A count from the body: the number itself, else its text read as a number; none when neither.
std::optional<double> bodyCount(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null() || it->is_boolean()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    bool read = false;
    const double n = textOf(*it).trimmed().toDouble(&read);
    if (!read) return std::nullopt;
    return n;
}
double usedQty(const Json& body) { return bodyCount(body, "qty").value_or(0); }
// A shelf count must be given: read as 0 it would empty the batch.
double shelfCount(const Json& body) {
    const std::optional<double> n = bodyCount(body, "qty");
    if (!n || !std::isfinite(*n)) throw Repo::_bad(QStringLiteral("Enter the units on the shelf."));
    return *n;
}
QString writeOffReason(const Json& body) {
    const auto it = body.find("reason");
    if (it == body.end() || it->is_null()) return QStringLiteral("expired");
    return textOf(*it);
}

QCoro::Task<Json> nextBatch(Call c) {
    const QString no = co_await Repo::job(&Repo::nextBatchNo, c.at(1));
    Json out = Json::object();
    out["batch_no"] = no;
    co_return out;
}

const QStringList kBatchRights{QStringLiteral("purchases.add"), QStringLiteral("inventory")};

// clang-format off
std::vector<Route> getRoutes() {
    const QStringList inventory{QStringLiteral("inventory")};
    const QStringList reports{QStringLiteral("reports")};
    return {
        {"GET", "dashboard", {}, true, [](Call c) { return Repo::job(&Repo::dashboard, dashboardDays(c)); }},
        {"GET", "reports/dead-stock", {reports}, true, [](Call c) { return Repo::job(&Repo::deadStock, c.num("days")); }},
        {"GET", "reports/peak-hours", {reports}, false,
            [](Call c) { return Repo::job(&Repo::peakHours, c.text("from"), c.text("to")); }},
        {"GET", "reports", {reports}, true, [](Call c) { return Repo::job(&Repo::report, c.text("from"), c.text("to")); }},
        {"GET", "sales-items", {{"sales"}}, false, [](Call c) { return Repo::job(&Repo::salesItems, itemsQuery(c)); }},
        {"GET", "categories", {}, false, [](Call) { return Repo::job(&Repo::categories); }},
        {"GET", "top-sellers", {}, false, [](Call) { return Repo::job(&Repo::topSellers); }},
        {"GET", "products/slim", {}, true, [](Call c) {
            const QString k = c.text("catalog");
            return Repo::job(&Repo::slimProducts, k == QLatin1String("1") || k == QLatin1String("true"), c.num("limit")); }},
        {"GET", "products", {}, true, [](Call c) {
            const QString k = c.text("catalog");
            return Repo::job(&Repo::products, k == QLatin1String("1") || k == QLatin1String("true")); }},
        {"GET", "medicines/{id}/next-batch", {kBatchRights}, false, &nextBatch},
        {"GET", "medicines/{id}/batches", {kBatchRights}, true,
            [](Call c) { return Repo::job(&Repo::purchaseBatches, c.at(1)); }},
        {"GET", "medicines/{id}", {}, true, [](Call c) { return Repo::job(&Repo::medicine, c.at(1)); }},
        {"GET", "medicines, paged", {}, true, [](Call c) { return Repo::job(&Repo::medicinesPage, medicineQuery(c)); }},
        {"GET", "medicines", {}, true, [](Call c) { return Repo::job(&Repo::medicines, medicineQuery(c)); }},
        {"GET", "inventory/summary", {inventory}, true, [](Call) { return Repo::job(&Repo::inventorySummary); }},
        {"GET", "inventory/batches, paged", {inventory}, true,
            [](Call c) { return Repo::job(&Repo::batchesPage, batchQuery(c)); }},
        {"GET", "inventory/batches", {inventory}, true, [](Call c) { return Repo::job(&Repo::batches, batchQuery(c)); }},
        {"GET", "inventory/moves, paged", {inventory}, false,
            [](Call c) { return Repo::job(&Repo::stockMovesPage, moveQuery(c)); }},
        {"GET", "inventory/moves", {inventory}, false, [](Call c) { return Repo::job(&Repo::stockMoves, moveQuery(c)); }},
        {"GET", "inventory", {inventory}, false, &missing},
        {"GET", "customers/{id}/ledger", {{"customers"}}, false, [](Call c) { return Repo::job(&Repo::ledger, c.at(1)); }},
        {"GET", "customers/{id}", {}, false, [](Call c) { return Repo::job(&Repo::customer, c.at(1)); }},
        {"GET", "customers, paged", {}, false, [](Call c) { return Repo::job(&Repo::customersPage, customersQuery(c)); }},
        {"GET", "customers", {}, false, [](Call c) { return Repo::job(&Repo::customers, customersQuery(c)); }},
        {"GET", "sales/{id}", {{"sales", "customers"}}, false, [](Call c) { return Repo::job(&Repo::sale, c.at(1)); }},
        {"GET", "sales, paged", {{"sales"}}, false, [](Call c) { return Repo::job(&Repo::salesPage, salesQuery(c)); }},
        {"GET", "sales", {{"sales"}}, false, [](Call c) { return Repo::job(&Repo::sales, salesQuery(c)); }},
        {"GET", "payments/{id}", {{"customers", "sales"}}, false, [](Call c) { return Repo::job(&Repo::payment, c.at(1)); }},
        {"GET", "payments, paged", {{"customers", "sales"}}, false,
            [](Call c) { return Repo::job(&Repo::paymentsPage, paymentsQuery(c)); }},
        {"GET", "payments", {{"customers", "sales"}}, false, [](Call c) { return Repo::job(&Repo::payments, paymentsQuery(c)); }},
        {"GET", "quotations/{id}", {{"quotations"}}, false, [](Call c) { return Repo::job(&Repo::quotation, c.at(1)); }},
        {"GET", "quotations, paged", {{"quotations"}}, false,
            [](Call c) { return Repo::job(&Repo::quotationsPage, quotationsQuery(c)); }},
        {"GET", "quotations", {{"quotations"}}, false, [](Call c) { return Repo::job(&Repo::quotations, quotationsQuery(c)); }},
        {"GET", "suppliers/{id}/ledger", {{"suppliers"}}, false,
            [](Call c) { return Repo::job(&Repo::supplierLedger, c.at(1)); }},
        {"GET", "suppliers/{id}", {{"suppliers"}}, false, [](Call c) { return Repo::job(&Repo::supplier, c.at(1)); }},
        {"GET", "suppliers, paged", {{"suppliers", "purchases"}}, false,
            [](Call c) { return Repo::job(&Repo::suppliersPage, supplierQuery(c)); }},
        {"GET", "suppliers", {{"suppliers", "purchases"}}, false,
            [](Call c) { return Repo::job(&Repo::suppliers, supplierQuery(c)); }},
        {"GET", "purchases/{id}", {{"purchases"}}, false, [](Call c) { return Repo::job(&Repo::purchase, c.at(1)); }},
        {"GET", "purchases, paged", {{"purchases"}}, false,
            [](Call c) { return Repo::job(&Repo::purchasesPage, purchaseQuery(c)); }},
        {"GET", "purchases", {{"purchases"}}, false, [](Call c) { return Repo::job(&Repo::purchases, purchaseQuery(c)); }},
    };
}

std::vector<Route> postRoutes() {
    return {
        {"POST", "categories", {{"medicines.add"}}, false,
            [](Call c) { return Repo::job(&Repo::saveCategory, c.body, std::nullopt); }},
        {"POST", "medicines/{id}/use", {{"inventory.edit"}}, false, [](Call c) {
            return Repo::job(&Repo::useRaw, c.at(1), usedQty(c.body), bodyText(c.body, "note")); }},
        {"POST", "medicines/{id}/adopt", {{"medicines.add", "purchases.add"}}, false,
            [](Call c) { return Repo::job(&Repo::adoptMedicine, c.at(1)); }},
        {"POST", "medicines", {{"medicines.add"}}, false,
            [](Call c) { return Repo::job(&Repo::saveMedicine, c.body, std::nullopt); }},
        {"POST", "inventory/batches/{id}/adjust", {{"inventory.edit"}}, false, [](Call c) {
            return Repo::job(&Repo::adjustBatch, c.at(2), shelfCount(c.body), bodyText(c.body, "note")); }},
        {"POST", "inventory/batches/{id}/write-off", {{"inventory.edit"}}, false, [](Call c) {
            return Repo::job(&Repo::writeOffBatch, c.at(2), writeOffReason(c.body), bodyText(c.body, "note")); }},
        {"POST", "inventory", {{"inventory.edit"}}, false, &missing},
        {"POST", "customers", {{"customers.add", "sales.add"}}, false,
            [](Call c) { return Repo::job(&Repo::saveCustomer, c.body, std::nullopt); }},
        {"POST", "sales", {{"sales.add"}}, false,
            [](Call c) { return Repo::job(&Repo::createSale, c.body, LocalApi::_rights(c.who)); }},
        {"POST", "payments", {{"customers.add"}}, false, [](Call c) { return Repo::job(&Repo::addPayment, c.body); }},
        {"POST", "quotations/{id}/convert", {{"quotations"}, {"sales.add"}}, false, [](Call c) {
            return Repo::job(&Repo::convertQuotation, c.at(1), c.body, LocalApi::_rights(c.who).udhaar); }},
        {"POST", "quotations", {{"quotations.add"}}, false,
            [](Call c) { return Repo::job(&Repo::createQuotation, c.body, LocalApi::_rights(c.who)); }},
        {"POST", "suppliers", {{"suppliers.add", "purchases.add"}}, false,
            [](Call c) { return Repo::job(&Repo::saveSupplier, c.body, std::nullopt); }},
        {"POST", "supplier-payments", {{"suppliers.add"}}, false,
            [](Call c) { return Repo::job(&Repo::addSupplierPayment, c.body); }},
        {"POST", "purchases", {{"purchases.add"}}, false, [](Call c) { return Repo::job(&Repo::createPurchase, c.body); }},
    };
}

std::vector<Route> putRoutes() {
    return {
        {"PUT", "categories/{id}", {{"medicines.edit"}}, false,
            [](Call c) { return Repo::job(&Repo::saveCategory, c.body, std::optional(c.at(1))); }},
        {"PUT", "medicines/{id}", {{"medicines.edit"}}, false,
            [](Call c) { return Repo::job(&Repo::saveMedicine, c.body, std::optional(c.at(1))); }},
        {"PUT", "customers/{id}", {{"customers.edit"}}, false,
            [](Call c) { return Repo::job(&Repo::saveCustomer, c.body, std::optional(c.at(1))); }},
        {"PUT", "suppliers/{id}", {{"suppliers.edit"}}, false,
            [](Call c) { return Repo::job(&Repo::saveSupplier, c.body, std::optional(c.at(1))); }},
    };
}

std::vector<Route> deleteRoutes() {
    return {
        {"DELETE", "quotations/{id}", {{"quotations.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deleteQuotation, c.at(1)); }},
        {"DELETE", "categories/{id}", {{"medicines.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deleteCategory, c.at(1)); }},
        {"DELETE", "medicines/{id}", {{"medicines.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deleteMedicine, c.at(1)); }},
        {"DELETE", "customers/{id}", {{"customers.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deleteCustomer, c.at(1)); }},
        {"DELETE", "sales/{id}", {{"sales.delete"}}, false, [](Call c) { return Repo::job(&Repo::deleteSale, c.at(1)); }},
        {"DELETE", "payments/{id}", {{"customers.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deletePayment, c.at(1)); }},
        {"DELETE", "suppliers/{id}", {{"suppliers.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deleteSupplier, c.at(1)); }},
        {"DELETE", "supplier-payments/{id}", {{"suppliers.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deleteSupplierPayment, c.at(1)); }},
        {"DELETE", "purchases/{id}", {{"purchases.delete"}}, false,
            [](Call c) { return Repo::job(&Repo::deletePurchase, c.at(1)); }},
    };
}
// clang-format on

// Whether a row's path pattern takes the segments (the path may go on after the pattern's own).
bool matches(const Route& row, const QStringList& seg, bool paged) {
    QString pattern = row.path;
    static const QString pagedMark = QStringLiteral(", paged");
    if (pattern.endsWith(pagedMark)) {
        if (!paged) return false;
        pattern.chop(pagedMark.size());
    }
    const QStringList parts = pattern.split(QLatin1Char('/'));
    if (seg.size() < parts.size()) return false;
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i] != QLatin1String("{id}") && parts[i] != seg[i]) return false;
    return true;
}

}  // namespace local_routes

std::function<Caller()> LocalApi::caller;

bool Caller::can(const QString& name) const {
    return role == QLatin1String("owner") || perms.contains(Perms::normalize(name));
}

std::optional<QString> LocalApi::Call::opt(const char* key) const {
    const auto it = query.constFind(QString::fromLatin1(key));
    if (it == query.cend()) return std::nullopt;
    return *it;
}

std::optional<qint64> LocalApi::Call::num(const char* key) const { return AccountsApi::_int(opt(key)); }

const std::vector<LocalApi::Route>& LocalApi::routes() {
    static const std::vector<Route> all = [] {
        std::vector<Route> out;
        for (auto part : {local_routes::getRoutes(), local_routes::postRoutes(), local_routes::putRoutes(),
                          local_routes::deleteRoutes()})
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }();
    return all;
}

const LocalApi::Route* LocalApi::route(const QString& method, const QString& path, bool paged) {
    const QStringList seg = _segments(path);
    if (seg.isEmpty()) return nullptr;
    for (const Route& row : routes())
        if (row.method == method && local_routes::matches(row, seg, paged)) return &row;
    return nullptr;
}

bool LocalApi::handles(const QString& path) {
    static const QStringList resources{
        QStringLiteral("dashboard"),         QStringLiteral("reports"),     QStringLiteral("categories"),
        QStringLiteral("products"),          QStringLiteral("top-sellers"), QStringLiteral("medicines"),
        QStringLiteral("inventory"),         QStringLiteral("customers"),   QStringLiteral("sales"),
        QStringLiteral("payments"),          QStringLiteral("quotations"),  QStringLiteral("suppliers"),
        QStringLiteral("supplier-payments"), QStringLiteral("purchases"),   QStringLiteral("sales-items")};
    const QStringList seg = _segments(path);
    return !seg.isEmpty() && resources.contains(seg.first());
}

QStringList LocalApi::_segments(const QString& path) {
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    return (mark < 0 ? path : path.left(mark)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QCoro::Task<Json> LocalApi::get(QString path, Query query) {
    return _serve(QStringLiteral("GET"), std::move(path), std::move(query), Json::object());
}
QCoro::Task<Json> LocalApi::post(QString path, Json body) {
    return _serve(QStringLiteral("POST"), std::move(path), {}, std::move(body));
}
QCoro::Task<Json> LocalApi::put(QString path, Json body) {
    return _serve(QStringLiteral("PUT"), std::move(path), {}, std::move(body));
}
QCoro::Task<Json> LocalApi::del(QString path) {
    return _serve(QStringLiteral("DELETE"), std::move(path), {}, Json::object());
}

QCoro::Task<Json> LocalApi::_serve(QString method, QString path, Query query, Json body) {
    const Route* row = route(method, path, _paged(query));
    if (!row) throw notFound();
    Call call;
    call.seg = _segments(path);
    call.query = std::move(query);
    call.body = _body(body);
    // Read once: the rights of this call travel with it by value into the store job.
    call.who = caller ? caller() : Caller();
    for (const QStringList& keys : row->perm) _perm(keys, call.who);
    const Caller who = call.who;
    Json answer = co_await row->run(std::move(call));
    if (row->costs) answer = _costs(std::move(answer), who);
    co_return answer;
}

ApiException LocalApi::notFound() { return {QStringLiteral("Not found."), QStringLiteral("not_found"), 404}; }

ApiException LocalApi::_forbidden() {
    return {QStringLiteral("You do not have permission for this."), QStringLiteral("NO_PERMISSION"), 403};
}

void LocalApi::_perm(const QStringList& keys, const Caller& who) {
    if (who.role == QLatin1String("owner")) return;
    for (const QString& key : keys)
        if (who.can(key)) return;
    throw _forbidden();
}

Json LocalApi::_costs(Json value, const Caller& who) {
    if (who.seeCost) return value;
    return Perms::stripCost(value);
}

std::optional<bool> LocalApi::_flag(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    if (*text == QLatin1String("1") || *text == QLatin1String("true")) return true;
    if (*text == QLatin1String("0") || *text == QLatin1String("false")) return false;
    return std::nullopt;
}

bool LocalApi::_paged(const Query& query) { return query.value(QStringLiteral("paged")) == QLatin1String("1"); }

Json LocalApi::_body(const Json& body) { return body.is_object() ? body : Json::object(); }

}  // namespace kasro
