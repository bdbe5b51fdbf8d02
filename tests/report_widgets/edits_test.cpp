// The designer's edits on the model, its undo history and snapping, without widgets.
#include "clipboard.h"
#include "core/layout.h"
#include "core/template_format.h"
#include "document.h"
#include "edit_ops.h"
#include "engine/report_engine_impl.h"
#include "snapping.h"

#include <QFile>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace tessreport;

namespace {

ReportObject rect(double x, double y, double w, double h, QString name = {}) {
    ReportObject o = edits::newObject(ObjectKind::Rectangle, QPointF(x, y));
    o.width = w;
    o.height = h;
    o.name = std::move(name);
    return o;
}

// Three boxes of different sizes, deliberately unordered.
Template threeBoxes() {
    Template t;
    t.objects = {rect(10, 5, 10, 4), rect(40, 20, 6, 8), rect(22, 12, 20, 2)};
    return t;
}

std::vector<QRectF> boxes(const Template& t) {
    std::vector<QRectF> out;
    for (const auto& o : t.objects)
        out.push_back(edits::box(o));
    return out;
}

Template baseTemplate() {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    Template t;
    QString error;
    EXPECT_TRUE(format::readUtf8(f.readAll(), t, &error)) << error.toStdString();
    return t;
}

} // namespace

struct AlignCase {
    edits::Align how;
    std::vector<QRectF> expected;
};

TEST(Edits, AlignToTheFirstPickedObject) {
    // Picked in the order 1, 0, 2: object 1 is the reference and stays.
    const std::vector<int> order{1, 0, 2};
    const AlignCase cases[] = {
        {edits::Align::Left, {{40, 5, 10, 4}, {40, 20, 6, 8}, {40, 12, 20, 2}}},
        {edits::Align::HCenter, {{38, 5, 10, 4}, {40, 20, 6, 8}, {33, 12, 20, 2}}},
        {edits::Align::Right, {{36, 5, 10, 4}, {40, 20, 6, 8}, {26, 12, 20, 2}}},
        {edits::Align::Top, {{10, 20, 10, 4}, {40, 20, 6, 8}, {22, 20, 20, 2}}},
        {edits::Align::VCenter, {{10, 22, 10, 4}, {40, 20, 6, 8}, {22, 23, 20, 2}}},
        {edits::Align::Bottom, {{10, 24, 10, 4}, {40, 20, 6, 8}, {22, 26, 20, 2}}},
    };
    for (const auto& c : cases) {
        Template t = threeBoxes();
        edits::align(t, order, c.how);
        EXPECT_EQ(boxes(t), c.expected) << int(c.how);
    }
}

TEST(Edits, AlignOneObjectToTheLabel) {
    Template t = threeBoxes(); // label 100 x 70
    edits::align(t, {0}, edits::Align::HCenter);
    edits::align(t, {0}, edits::Align::Bottom);
    EXPECT_EQ(edits::box(t.objects[0]), QRectF(45, 66, 10, 4));
}

TEST(Edits, DistributeLeavesTheOutermostAndEqualisesGaps) {
    Template t = threeBoxes();
    edits::distribute(t, {0, 1, 2}, Qt::Horizontal);
    // Span 10..46, widths 36 in all: no room, so the gap is 0.
    EXPECT_EQ(t.objects[0].x, 10);
    EXPECT_EQ(t.objects[2].x, 20);
    EXPECT_EQ(t.objects[1].x, 40);

    Template v = threeBoxes();
    edits::distribute(v, {0, 1, 2}, Qt::Vertical);
    // Span 5..28, heights 14: gaps of 4.5.
    EXPECT_EQ(v.objects[0].y, 5);
    EXPECT_EQ(v.objects[2].y, 13.5);
    EXPECT_EQ(v.objects[1].y, 20);

    Template two = threeBoxes();
    edits::distribute(two, {0, 1}, Qt::Horizontal);
    EXPECT_EQ(two, threeBoxes()) << "two objects have nothing to distribute";
}

TEST(Edits, SameSizeAndRotate) {
    Template t = threeBoxes();
    edits::sameSize(t, {2, 0}, Qt::Horizontal);
    EXPECT_EQ(t.objects[0].width, 20);
    EXPECT_EQ(t.objects[0].height, 4);
    edits::sameSize(t, {1, 0}, Qt::Vertical);
    EXPECT_EQ(t.objects[0].height, 8);

    Template r = threeBoxes();
    edits::rotate90(r, {2});
    EXPECT_EQ(edits::box(r.objects[2]), QRectF(31, 3, 2, 20)) << "turns about its centre";
    EXPECT_EQ(r.objects[2].rotation, 90);
    for (int i = 0; i < 3; ++i)
        edits::rotate90(r, {2});
    EXPECT_EQ(r, threeBoxes()) << "four quarter turns give the object back";
}

TEST(Edits, ReorderMovesIdsWithObjects) {
    const Template base = threeBoxes();
    struct Case {
        edits::ZMove how;
        std::vector<int> sel;
        std::vector<ObjectId> ids;
    } cases[] = {
        {edits::ZMove::ToFront, {0}, {2, 3, 1}},  {edits::ZMove::ToBack, {2}, {3, 1, 2}},
        {edits::ZMove::Forward, {0}, {2, 1, 3}},  {edits::ZMove::Backward, {2}, {1, 3, 2}},
        {edits::ZMove::Forward, {2}, {1, 2, 3}},  {edits::ZMove::ToFront, {0, 1}, {3, 1, 2}},
        {edits::ZMove::Backward, {0}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        Snapshot s{base, {1, 2, 3}};
        edits::reorder(s, c.sel, c.how);
        EXPECT_EQ(s.ids, c.ids) << int(c.how);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(s.templ.objects[i], base.objects[size_t(c.ids[i] - 1)]);
    }
}

TEST(Edits, RenameParameterFollowsFields) {
    Template t = baseTemplate();
    ASSERT_GT(edits::fieldUses(t, QStringLiteral("箱号")), 0);
    const int uses = edits::fieldUses(t, QStringLiteral("箱号"));
    ASSERT_TRUE(edits::renameParameter(t, QStringLiteral("箱号"), QStringLiteral("箱号2")));
    EXPECT_EQ(edits::fieldUses(t, QStringLiteral("箱号")), 0);
    EXPECT_EQ(edits::fieldUses(t, QStringLiteral("箱号2")), uses);
    EXPECT_TRUE(t.parameter(QStringLiteral("箱号2")));
    // Taken, empty or unknown names are refused and change nothing.
    const Template before = t;
    EXPECT_FALSE(edits::renameParameter(t, QStringLiteral("箱号2"), QStringLiteral("捻向")));
    EXPECT_FALSE(edits::renameParameter(t, QStringLiteral("箱号2"), QString()));
    EXPECT_FALSE(edits::renameParameter(t, QStringLiteral("无此参数"), QStringLiteral("x")));
    EXPECT_EQ(t, before);

    EXPECT_EQ(edits::replaceField(QStringLiteral("A[#{a}#]B[#{ab}#][#{a}#"), QStringLiteral("a"),
                                  QStringLiteral("c")),
              QStringLiteral("A[#{c}#]B[#{ab}#][#{a}#"))
        << "only whole field names change; an unclosed field is literal text";
}

TEST(Clipboard, PasteCarriesParametersAndFansOut) {
    const Template source = baseTemplate();
    int boxNo = -1;
    for (size_t i = 0; i < source.objects.size(); ++i)
        if (source.objects[i].kind() == ObjectKind::Barcode)
            boxNo = int(i);
    ASSERT_GE(boxNo, 0);
    const auto mime = clipboard::pack(source, {boxNo});
    EXPECT_TRUE(mime->hasText());
    const auto clip = clipboard::unpack(mime.get());
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->objects.size(), 1u);
    EXPECT_EQ(clip->parameters.size(), 1u) << "only the parameters its fields name";

    Template target; // no parameters
    clipboard::pasteInto(target, *clip);
    EXPECT_TRUE(target.parameter(clip->parameters[0].name));
    clipboard::pasteInto(target, *clip);
    ASSERT_EQ(target.objects.size(), 2u);
    EXPECT_EQ(target.objects[1].x, target.objects[0].x + 2) << "a second paste is offset";

    QMimeData plain;
    plain.setText(QStringLiteral("not objects"));
    EXPECT_FALSE(clipboard::unpack(&plain));
    QMimeData broken;
    broken.setData(QString::fromLatin1(clipboard::kMimeType), "{\"format\":1}");
    EXPECT_FALSE(clipboard::unpack(&broken));
}

TEST(Format, VisibleAndLockedOnlyWhenNotDefault) {
    Template t = threeBoxes();
    const QString plain = format::write(t);
    EXPECT_FALSE(plain.contains(QLatin1String("\"visible\"")));
    EXPECT_FALSE(plain.contains(QLatin1String("\"locked\"")));
    t.objects[1].visible = false;
    t.objects[2].locked = true;
    const QString text = format::write(t);
    Template back;
    ASSERT_TRUE(format::read(text, back));
    EXPECT_EQ(back, t);
    EXPECT_EQ(format::write(back), text);

    QString bad = text;
    bad.replace(QLatin1String("\"visible\": false"), QLatin1String("\"visible\": \"no\""));
    ASSERT_NE(bad, text);
    QString error;
    EXPECT_FALSE(format::read(bad, back, &error));
    EXPECT_TRUE(error.contains(QLatin1String("visible"))) << error.toStdString();

    // The base template has neither key and comes out as it went in.
    const Template base = baseTemplate();
    Template again;
    ASSERT_TRUE(format::read(format::write(base), again));
    EXPECT_EQ(again, base);
}

TEST(Format, LayoutSkipsHiddenObjects) {
    Template t = threeBoxes();
    t.objects[1].visible = false;
    const Page page = Layout(t).page({});
    EXPECT_EQ(page.drawings.size(), 2u);
}

TEST(Snapping, ObjectsBeforeGridAndNothingBeyondTolerance) {
    Template t = threeBoxes();
    SnapSettings s;
    s.gridStep = 5;
    const Snapper snap(t, {0}, s, 1.0);
    std::vector<QLineF> guides;
    // Left edge 39.6 is 0.4 from object 1's left edge (40); nothing is near in y, so the
    // top goes to the 5 mm grid.
    QPointF d = snap.snapRect(QRectF(39.6, 56.3, 8, 4), &guides);
    EXPECT_NEAR(d.x(), 0.4, 1e-9);
    EXPECT_NEAR(d.y(), -1.3, 1e-9);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].x1(), 40);
    // Centre 50 of the label.
    guides.clear();
    d = snap.snapRect(QRectF(44.8, 50, 10, 4), &guides);
    EXPECT_NEAR(d.x(), 0.2, 1e-9);
    // Nothing near and grid off: no shift.
    s.grid = false;
    const Snapper free(t, {0}, s, 0.1);
    EXPECT_EQ(free.snapRect(QRectF(63.3, 53.3, 1, 1), nullptr), QPointF(0, 0));
}

TEST(Document, UndoRestoresExactlyAndRefusesUnreadableEdits) {
    ReportEngine engine;
    engine.setTemplate(baseTemplate());
    DesignDocument doc;
    doc.attach(&engine);
    const QString original = engine.GetTemplateText();

    Template t = doc.templ();
    t.objects[0].x += 0.1;
    ASSERT_TRUE(doc.commitTemplate(t, QStringLiteral("a"), 1));
    t.objects[0].x += 0.1;
    ASSERT_TRUE(doc.commitTemplate(t, QStringLiteral("a"), 1));
    EXPECT_EQ(doc.undoStack()->count(), 1) << "arrow-key moves fold into one step";
    EXPECT_FALSE(doc.commitTemplate(t, QStringLiteral("same"))) << "no change, no step";

    Template bad = doc.templ();
    bad.objects[0].width = -1;
    EXPECT_FALSE(doc.commitTemplate(bad, QStringLiteral("bad")));
    EXPECT_FALSE(doc.lastError().isEmpty());
    EXPECT_EQ(doc.undoStack()->count(), 1);

    doc.undoStack()->undo();
    EXPECT_EQ(engine.GetTemplateText(), original);

    // A template loaded into the engine from outside is picked up, history forgotten.
    engine.ClearTemplate();
    EXPECT_TRUE(doc.templ().isEmpty());
    EXPECT_EQ(doc.undoStack()->count(), 0);
    doc.attach(nullptr);
}
