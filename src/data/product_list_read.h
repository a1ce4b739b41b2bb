// The product list that the selling screen and the Add stock page load, through the routed client:
// the store's slim list, or the full "/products" where the answering side does not know the slim one.
#pragma once

#include <QCoroTask>
#include <functional>
#include <optional>

#include "core/json.h"
#include "data/api_client.h"

namespace kasro {

struct ProductList {
    Json rows = Json::array();
    // Rows follow past the limit asked; never for a full answer.
    bool more = false;
};

// A routed read; tests stand in for the answering side.
using ProductListGet = std::function<QCoro::Task<Json>(QString path, ApiClient::Query query)>;

// catalog: the shared products and raw materials too, as buying lists them; limit: the first rows only;
// get: the routed client when empty.
QCoro::Task<ProductList> readProductList(bool catalog, std::optional<qint64> limit, ProductListGet get = {});

}  // namespace kasro
