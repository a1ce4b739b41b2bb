#include "data/product_list_read.h"

#include "core/records.h"
#include "data/api_client.h"
#include "data/api_exception.h"

namespace kasro {

namespace {

// The rows of an answer: the list itself, or under "rows" or "products".
Json rowsOf(Json answer) {
    if (answer.is_array()) return answer;
    if (answer.is_object())
        for (const char* key : {"rows", "products"})
            if (answer.contains(key) && answer[key].is_array()) return std::move(answer[key]);
    return Json::array();
}

}  // namespace

QCoro::Task<ProductList> readProductList(bool catalog, std::optional<qint64> limit, ProductListGet get) {
    if (!get) get = [](QString path, ApiClient::Query query) { return ApiClient::instance().get(path, query); };
    ApiClient::Query query;
    if (catalog) query.insert(QStringLiteral("catalog"), QStringLiteral("1"));
    ProductList out;
    bool known = true;
    try {
        ApiClient::Query slim = query;
        if (limit) slim.insert(QStringLiteral("limit"), QString::number(*limit));
        const QString path = QStringLiteral("/products/slim");
        QCoro::Task<Json> read = get(path, slim);
        Json answer = co_await std::move(read);
        out.more = answer.is_object() && asBool(answer.value("more", Json()));
        out.rows = rowsOf(std::move(answer));
    } catch (const ApiException& e) {
        if (e.status != 404) throw;
        known = false;
    }
    if (known) co_return out;
    // A service without the slim list: the full records hold every field of the slim ones.
    const QString path = QStringLiteral("/products");
    QCoro::Task<Json> read = get(path, query);
    Json answer = co_await std::move(read);
    out.rows = rowsOf(std::move(answer));
    out.more = false;
    co_return out;
}

}  // namespace kasro
