// What a screen bench opens before it measures: the shop's file as the app's store behind the router,
// signed in as its owner, and a window holding the screen.
#pragma once

#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "app_state/session.h"
#include "bench_support.h"
#include "core/json.h"
#include "data/app_db.h"
#include "data/repo.h"
#include "sync/store_hooks.h"
#include "widgets/item_pictures.h"

namespace kasro::bench {

// Opens `path` as the store the screens read through the router, signed in as the owner `name`.
inline std::unique_ptr<AppDb> openAsOwner(const QString& path, const char* name) {
    // A bench measures the app, not the internet: no item icon is fetched from the public icon hosts.
    itemPictureSetup().iconHosts.clear();
    auto db = std::make_unique<AppDb>(path);
    Repo::useDb(db.get());
    installRouterSeam();
    Json user = Json::object();
    user["role"] = "owner";
    user["name"] = name;
    Json account = Json::object();
    account["user"] = user;
    finish(Session::instance()._keepAccount(account));
    return db;
}

// A shown window of `size` whose only content is `content`.
inline std::unique_ptr<QWidget> window(QWidget* content, QSize size) {
    auto w = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    w->resize(size);
    w->show();
    return w;
}

}  // namespace kasro::bench
