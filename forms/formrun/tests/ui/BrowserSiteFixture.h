#pragma once
// A demo site of the test's own (the real ServerHost on SQLite or PostgreSQL, the shop's seller
// logged in) with the catalog as the sellers get it, whose table nodes open in the browser form
// as the console's runner opens them. The console's catalog services are a fake that finds the
// catalog's nodes and logs the documents it is asked to run ("contents.run {GUID} ...").

#include "MDBrowserSite.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

struct BrowserSite : ::testing::TestWithParam<TSqlEngine>, MDBrowserSite {
    std::vector<QPointer<QTimer>> waiting;

    void SetUp() override { StartSite(GetParam(), QStringLiteral("ivanova")); }

    void TearDown() override {
        // A window that never came leaves its step unrun.
        for (const QPointer<QTimer>& timer : waiting)
            delete timer.data();
        if (catalog) StopSite(HasFailure());
    }

    // Runs `step` once a modal window is up: the server's calls before it may run the event loop.
    void During(std::function<void()> step) {
        auto* timer = new QTimer;
        waiting.emplace_back(timer);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, step = std::move(step)] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            step();
            // A step stopped by a failed assertion leaves the window: it is closed for it.
            if (::testing::Test::HasFatalFailure()) modal->reject();
        });
        timer->start();
    }
};
