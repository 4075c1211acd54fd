// The table of templates the system's procedures and analyses name.
#include "platform/output/templates.h"

namespace qor::platform::output {
namespace {

const Template kTemplates[] = {
    {"risk.risk.OptSum", TemplateKind::Table, nullptr, nullptr},
    {"risk.risk.simplegap", TemplateKind::Table, nullptr, nullptr},
    {"cmp.MethodListing", TemplateKind::Table, nullptr, nullptr},
    {"risk.risk.graphics.EfficientFrontier", TemplateKind::Line, "Risk", "Return"},
    // One line per date of the frontier, with a legend.
    {"risk.risk.graphics.EfficientFrontierSurface", TemplateKind::LinesBySeries, "Risk",
     "Return", "Date"},
    // Per asset/liability type a set of bars (side by side) or a step line.
    {"risk.risk.graphics.algap", TemplateKind::Bars, "Date", "BuckValue", "ALType"},
    {"risk.risk.graphics.cumalgap", TemplateKind::Steps, "Date", "CumBuckVal", "ALType"},
};

}  // namespace

const Template* find_template(std::string_view name) {
  for (const Template& t : kTemplates)
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace qor::platform::output
