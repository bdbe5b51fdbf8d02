#include "numbering.h"

#include "settings.h"
#include "sscc.h"

#include <QScopeGuard>
#include <algorithm>
#include <stdexcept>

namespace tessmark {

using tessreport::Parameter;
using tessreport::ParameterCounter;
using tessreport::Template;

// The template format checks a definition against the same bounds the counter table has.
static_assert(tessreport::kMaxCounterWidth == kMaxCounterWidth);
static_assert(tessreport::kMaxCounterNameChars == kMaxCounterKeyLength);

namespace {

QString valueOf(const ParameterCounter& c, const QString& companyPrefix, qint64 number) {
    return c.sscc ? formatSscc(c.sscc->extension, companyPrefix, number)
                  : formatCounter(counterDefinition(c), number);
}

// The parameters that print one counter's numbers: a name and its per-batch choice name one
// sequence. Its width is the narrowest of theirs, so the counter refuses a block that one of
// them could not print before any number is taken.
struct Sequence {
    CounterDefinition counter;
    std::vector<const Parameter*> parameters;
    bool sscc = false;
};

std::vector<Sequence> sequencesOf(const Template& t, const QString& companyPrefix) {
    std::vector<Sequence> out;
    for (const Parameter& p : t.parameters) {
        if (!p.counter)
            continue;
        const CounterDefinition def = counterDefinition(*p.counter, companyPrefix);
        auto s = std::find_if(out.begin(), out.end(), [&](const Sequence& s) {
            return s.counter.name == def.name && s.counter.perBatch == def.perBatch;
        });
        if (s == out.end()) {
            out.push_back({def, {}, false});
            s = out.end() - 1;
        } else if (def.width > 0 && (s->counter.width == 0 || def.width < s->counter.width)) {
            s->counter.width = def.width;
        }
        s->parameters.push_back(&p);
        s->sscc = s->sscc || p.counter->sscc.has_value();
    }
    return out;
}

QString companyPrefixFor(const Template& t) {
    for (const Parameter& p : t.parameters)
        if (p.counter && p.counter->sscc)
            return settings::load().gs1CompanyPrefix;
    return {};
}

} // namespace

CounterDefinition counterDefinition(const ParameterCounter& c, const QString& companyPrefix) {
    if (c.sscc)
        return {c.name, QString(), ssccSerialDigits(companyPrefix), false};
    return {c.name, c.prefix, c.width, c.perBatch};
}

bool usesCounters(const Template& t) {
    return std::any_of(t.parameters.begin(), t.parameters.end(),
                       [](const Parameter& p) { return p.counter.has_value(); });
}

QStringList counterParameters(const Template& t) {
    QStringList names;
    for (const Parameter& p : t.parameters)
        if (p.counter)
            names << p.name;
    return names;
}

void refuseGivenCounterValues(const Template& t, const QStringList& given) {
    for (const QString& name : given) {
        const Parameter* p = t.parameter(name);
        if (!p || !p->counter)
            continue;
        throw ProductionError(
            {QStringLiteral("Parameter \"%1\" takes its value from counter \"%2\"; a value given "
                            "for it is refused, so no number is printed twice")
                 .arg(name, p->counter->name),
             QStringLiteral("参数“%1”的值取自计数器“%2”，不能另给值，以免号码重复")
                 .arg(name, p->counter->name)});
    }
}

std::vector<QHash<QString, QString>> allocateJobNumbers(TMySQL56ConnEx& db, const Template& tmpl,
                                                        const std::optional<BatchItem>& item,
                                                        qint64 labels) {
    if (labels < 0)
        throw std::invalid_argument("allocateJobNumbers: labels < 0");
    const QString companyPrefix = companyPrefixFor(tmpl);
    const std::vector<Sequence> sequences = sequencesOf(tmpl, companyPrefix);
    for (const Sequence& s : sequences)
        checkCounter(s.counter, item);
    if (sequences.empty() || labels == 0)
        return std::vector<QHash<QString, QString>>(size_t(labels));

    // A later counter's refusal hands back the numbers of the earlier ones too, leaving the
    // caller's transaction as it was. A single counter hands back its own block: no savepoint,
    // two round trips less for the usual job.
    const bool several = sequences.size() > 1;
    if (several)
        db.ExecuteDirect(QStringLiteral("SAVEPOINT tessmark_job_numbers"));
    bool keep = false;
    const auto undo = qScopeGuard([&] {
        if (several && !keep && db.inExplicitTransaction()) {
            try {
                db.ExecuteDirect(QStringLiteral("ROLLBACK TO SAVEPOINT tessmark_job_numbers"));
            } catch (const DbError&) {
                // The caller's rollback of the whole transaction hands them back too.
            }
        }
    });
    std::vector<CounterBlock> blocks;
    for (const Sequence& s : sequences) {
        try {
            blocks.push_back(allocateCounter(db, s.counter, item, labels));
        } catch (const ProductionError&) {
            if (!s.sscc)
                throw;
            throw ProductionError(
                {QStringLiteral(
                     "Counter \"%1\": %2 more SSCCs do not fit the %3 digits the "
                     "company prefix %4 leaves; no more SSCCs can be made with this prefix")
                     .arg(s.counter.name)
                     .arg(labels)
                     .arg(s.counter.width)
                     .arg(companyPrefix),
                 QStringLiteral("计数器“%1”：再生成 %2 个 SSCC 将超出厂商识别代码 %4 留下的 %3 "
                                "位；此代码已无法再生成 SSCC")
                     .arg(s.counter.name)
                     .arg(labels)
                     .arg(s.counter.width)
                     .arg(companyPrefix)});
        }
    }
    // Made once the counters took the numbers: a count no counter has room for is refused
    // above, before this much memory is asked for.
    std::vector<QHash<QString, QString>> values(static_cast<size_t>(labels));
    for (size_t k = 0; k < sequences.size(); ++k)
        for (const Parameter* p : sequences[k].parameters)
            for (qint64 i = 0; i < labels; ++i)
                values[size_t(i)].insert(p->name,
                                         valueOf(*p->counter, companyPrefix, blocks[k].number(i)));
    keep = true;
    if (several)
        db.ExecuteDirect(QStringLiteral("RELEASE SAVEPOINT tessmark_job_numbers"));
    return values;
}

QString previewCounterValue(TMySQL56ConnEx& db, const ParameterCounter& c,
                            const std::optional<BatchItem>& item, const QString& companyPrefix) {
    return previewCounterValue(db, {c.name, c.prefix, c.width, c.perBatch},
                               c.sscc ? std::optional<int>(c.sscc->extension) : std::nullopt, item,
                               companyPrefix);
}

QString previewCounterValue(TMySQL56ConnEx& db, CounterDefinition counter,
                            std::optional<int> ssccExtension, const std::optional<BatchItem>& item,
                            const QString& companyPrefix) {
    if (!ssccExtension)
        return formatCounter(counter, peekCounter(db, counter, item));
    counter = {counter.name, QString(), ssccSerialDigits(companyPrefix), false};
    return formatSscc(*ssccExtension, companyPrefix, peekCounter(db, counter, item));
}

} // namespace tessmark
