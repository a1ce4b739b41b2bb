// The whole local store: every family of operations gathered into `Repo`, so callers write
// `Repo::medicinesPage` or `co_await Repo::job(&Repo::medicinesPage, query)`. A new family adds its
// header and one base here.
#pragma once

#include "data/repo.h"
#include "data/repo_catalogue.h"
#include "data/repo_customers.h"
#include "data/repo_dues.h"
#include "data/repo_products.h"
#include "data/repo_purchases.h"
#include "data/repo_quotations.h"
#include "data/repo_reports.h"
#include "data/repo_sales.h"
#include "data/repo_stock.h"
#include "data/repo_suppliers.h"

namespace kasro {

struct Repo : CatalogueRepo,
              StockRepo,
              ProductsRepo,
              SalesRepo,
              DuesRepo,
              CustomersRepo,
              QuotationsRepo,
              PurchasesRepo,
              SuppliersRepo,
              ReportsRepo {
    Repo() = delete;
};

}  // namespace kasro
