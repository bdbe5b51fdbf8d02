// Which template production prints for a batch item: among the production-visible templates
// (is_visible), one whose apply-to list holds the batch item wins over those whose list is empty
// (any batch). Anything but exactly one winner is a refusal naming the templates involved.
#pragma once

#include "batch_item.h"
#include "smart_db.h"
#include "two_languages.h"

#include <optional>
#include <vector>

namespace tessmark {

struct TemplateRef {
    qint32 id = 0;
    QString group;
    QString name;
    bool operator==(const TemplateRef&) const = default;
};

enum class ResolveRule {
    Explicit, // its apply-to list holds the batch item
    AnyBatch, // its apply-to list is empty and no template lists the batch item
};

struct TemplateChoice {
    TemplateRef chosen;
    ResolveRule rule = ResolveRule::Explicit;
    TwoLanguages why;
    // What the batch item determines; fillBatchValues puts them in where the template names them.
    BatchItem item;
};

enum class RefusalKind {
    None,        // no production-visible template applies
    TwoExplicit, // more than one lists the batch item
    TwoAnyBatch, // none lists it and more than one applies to any batch
};

struct ResolveRefusal {
    RefusalKind kind = RefusalKind::None;
    std::vector<TemplateRef> candidates; // by id; empty for None
    TwoLanguages text;
};

struct Resolution {
    std::optional<TemplateChoice> choice;
    std::optional<ResolveRefusal> refusal; // set exactly when choice is not
};

// `group`, when given, narrows the candidates to that group (compared exactly; "" is the
// templates without a group). Templates that are not production-visible are skipped.
Resolution resolveTemplate(const TemplateList& templates, const BatchItem& item,
                           const std::optional<QString>& group);
// Reads the candidates (no layouts) from the store first.
Resolution resolveTemplate(TSmartDB& db, const BatchItem& item,
                           const std::optional<QString>& group);

// `"group/name" (id 7)`, how refusals and reasons name a template.
QString describeTemplate(const TemplateRef& t);

} // namespace tessmark
