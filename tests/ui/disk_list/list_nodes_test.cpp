// The tree-list rules of ListEx: where AddNode puts rows, which rows SetChildVisible shows,
// what RemoveNode takes away, and the smooth wheel scroll.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "ui/kit/list_ex.h"

using torvane::ui::ListEx;

namespace {

QTreeWidgetItem* Row(const QString& name) {
    auto* row = new QTreeWidgetItem(QStringList{name});
    row->setData(0, ListEx::kNodeNameRole, name);
    return row;
}

// Adds rows in the order given, each under the row of the name before it ("" for the root).
void AddRows(ListEx& list, std::initializer_list<std::pair<QString, QString>> rows) {
    for (const auto& [parent, name] : rows) {
        list.AddNode(parent.isEmpty() ? nullptr : list.FindNode(parent), Row(name));
    }
}

QStringList Names(const ListEx& list) {
    QStringList names;
    for (QTreeWidgetItem* row : list.Rows()) {
        names.append(row->text(0));
    }
    return names;
}

QStringList VisibleNames(const ListEx& list) {
    QStringList names;
    for (QTreeWidgetItem* row : list.Rows()) {
        if (list.RowVisible(row)) {
            names.append(row->text(0));
        }
    }
    return names;
}

}  // namespace

class ListNodesTest : public QObject {
    Q_OBJECT
  private slots:
    void AddNodePlacesRowsAfterTheParentsLastDescendant();
    void SetChildVisibleShowsRowsOnlyBelowExpandedVisibleParents();
    void RemoveNodeTakesTheSubtreeAndTheSelection();
    void WheelNotchesSetSpeedAndTicks_data();
    void WheelNotchesSetSpeedAndTicks();
    void TicksScrollUpUntilTheTopAndThenStop();
    void AWheelEventScrollsThroughTheTimer();
};

void ListNodesTest::AddNodePlacesRowsAfterTheParentsLastDescendant() {
    ListEx list;
    AddRows(list, {{"", "A"}, {"A", "a1"}, {"", "B"}, {"a1", "a1x"}, {"A", "a2"}});
    QTreeWidgetItem* a = list.FindNode("A");
    QTreeWidgetItem* a1 = list.FindNode("a1");
    QCOMPARE(Names(list), (QStringList{"A", "a1", "a1x", "a2", "B"}));
    QCOMPARE(ListEx::NodeLevel(nullptr), -1);
    QCOMPARE(ListEx::NodeLevel(a), 0);
    QCOMPARE(ListEx::NodeLevel(list.FindNode("a1x")), 2);
    // Rows under the root start expanded, deeper ones collapsed, so a1x is not shown.
    QVERIFY(list.NodeExpanded(a));
    QVERIFY(!list.NodeExpanded(a1));
    QCOMPARE(VisibleNames(list), (QStringList{"A", "a1", "a2", "B"}));
}

void ListNodesTest::SetChildVisibleShowsRowsOnlyBelowExpandedVisibleParents() {
    ListEx list;
    AddRows(list, {{"", "A"}, {"A", "a1"}, {"a1", "a1x"}, {"", "B"}});
    QTreeWidgetItem* a = list.FindNode("A");
    QTreeWidgetItem* a1 = list.FindNode("a1");

    list.SetChildVisible(nullptr, false);  // the root: ignored
    list.SetChildVisible(a, false);
    QCOMPARE(VisibleNames(list), (QStringList{"A", "B"}));
    // Expanding a1 under a collapsed A keeps its rows hidden until A opens again.
    list.SetChildVisible(a1, true);
    QCOMPARE(VisibleNames(list), (QStringList{"A", "B"}));
    list.SetChildVisible(a, true);
    QCOMPARE(VisibleNames(list), (QStringList{"A", "a1", "a1x", "B"}));
    QVERIFY(a->isExpanded());
    // A hidden parent hides its rows whatever their flags.
    a->setHidden(true);
    QCOMPARE(VisibleNames(list), (QStringList{"B"}));
}

void ListNodesTest::RemoveNodeTakesTheSubtreeAndTheSelection() {
    ListEx list;
    AddRows(list, {{"", "A"}, {"A", "a1"}, {"a1", "a1x"}, {"", "B"}, {"B", "b1"}});
    QTreeWidgetItem* a = list.FindNode("A");
    list.setCurrentItem(list.FindNode("B"));
    QVERIFY(!list.selectedItems().isEmpty());

    list.RemoveNode(a);
    QCOMPARE(Names(list), (QStringList{"B", "b1"}));
    QVERIFY(list.selectedItems().isEmpty());
    list.RemoveNode(nullptr);
    QCOMPARE(Names(list), (QStringList{"B", "b1"}));
}

void ListNodesTest::WheelNotchesSetSpeedAndTicks_data() {
    QTest::addColumn<QString>("notches");  // u: a notch up, d: down, from rest, no tick between
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("ticks");
    QTest::newRow("one up") << "u" << 10 << 12;
    QTest::newRow("one down") << "d" << -10 << 12;
    // The running step (the whole speed before a tick) is carried into the next notch.
    QTest::newRow("two up") << "uu" << 20 << 16;
    // Reversing brakes by 16: 10 - 16.
    QTest::newRow("down after up") << "ud" << -6 << 8;
    QTest::newRow("up after down") << "du" << 6 << 8;
    QTest::newRow("clamped at 100") << "uuuuuuuuuuuu" << 100 << 40;
    QTest::newRow("clamped at -100") << "dddddddddddd" << -100 << 40;
}

void ListNodesTest::WheelNotchesSetSpeedAndTicks() {
    QFETCH(QString, notches);
    QFETCH(int, speed);
    QFETCH(int, ticks);
    ListEx list;
    for (QChar notch : notches) {
        list.WheelNotch(notch == u'u');
    }
    QCOMPARE(list.ScrollSpeed(), speed);
    QCOMPARE(list.ScrollTickTotal(), ticks);
    QCOMPARE(list.ScrollTicksLeft(), ticks);
    QVERIFY(list.ScrollTimerActive());
}

namespace {

void FillRows(ListEx* list, int count) {
    for (int i = 0; i < count; ++i) {
        list->AddNode(nullptr, Row(QString::number(i)));
    }
    list->resize(200, 200);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
}

}  // namespace

void ListNodesTest::TicksScrollUpUntilTheTopAndThenStop() {
    ListEx list;
    FillRows(&list, 300);
    QScrollBar* bar = list.verticalScrollBar();
    QVERIFY(bar->maximum() > 100);

    // From the middle, one notch up moves by the eased step on each of its 12 ticks.
    bar->setValue(bar->maximum() / 2);
    list.WheelNotch(true);
    int position = bar->value();
    int moved = 0;
    int ticks = 0;
    while (list.ScrollTimerActive() && ticks < 100) {
        const int before = list.ScrollTicksLeft();
        list.AdvanceScroll();
        ++ticks;
        QVERIFY(bar->value() <= position);
        moved += position - bar->value();
        position = bar->value();
        QVERIFY(list.ScrollTicksLeft() < before || !list.ScrollTimerActive());
    }
    // ease(11/12), ease(10/12), ... times 10, cut to whole pixels: 9 9 8 7 6 5 3 2 1, then the
    // first tick whose step is 0 ends the scroll.
    QCOMPARE(moved, 50);
    QCOMPARE(ticks, 10);
    QVERIFY(!list.ScrollTimerActive());
    QCOMPARE(list.ScrollSpeed(), 0);

    // At the top an upward notch stops on its first tick without moving.
    bar->setValue(0);
    list.WheelNotch(true);
    list.AdvanceScroll();
    QCOMPARE(bar->value(), 0);
    QVERIFY(!list.ScrollTimerActive());
    QCOMPARE(list.ScrollTicksLeft(), 0);

    // Downward notches move towards the bottom.
    list.WheelNotch(false);
    list.AdvanceScroll();
    QVERIFY(bar->value() > 0);
}

void ListNodesTest::AWheelEventScrollsThroughTheTimer() {
    ListEx list;
    FillRows(&list, 300);
    QScrollBar* bar = list.verticalScrollBar();
    bar->setValue(bar->maximum());
    const QPoint inside = list.viewport()->rect().center();
    // Half a notch does nothing yet; the second half completes it.
    for (int part = 0; part < 2; ++part) {
        QWheelEvent event(inside, list.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 60),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &event);
        QCOMPARE(list.ScrollTimerActive(), part == 1);
    }
    QCOMPARE(list.ScrollSpeed(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(!list.ScrollTimerActive(), 3000);
    QCOMPARE(bar->value(), bar->maximum() - 50);
}

QTEST_MAIN(ListNodesTest)
#include "list_nodes_test.moc"
