#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs fn on the modal dialog of that type once it is open, from inside its
// event loop, so a test can fill it in and close it the way a user would.
template <class Dialog> void WhenModalOpens(std::function<void(Dialog*)> fn)
{
    QTimer::singleShot(0, [fn] {
        auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        fn(dlg);
    });
}
