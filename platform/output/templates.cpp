// The table of templates the system's procedures and analyses name.
#include "platform/output/templates.h"

namespace qor::platform::output {
namespace {

const Template kTemplates[] = {
    {"risk.risk.OptSum", TemplateKind::Table, nullptr, nullptr},
    {"risk.risk.simplegap", TemplateKind::Table, nullptr, nullptr},
    {"cmp.MethodListing", TemplateKind::Table, nullptr, nullptr},
    {"risk.risk.graphics.EfficientFrontier", TemplateKind::Line, "Risk", "Return"},
    // One line per value of the first column (the date of the frontier), with a legend.
    {"risk.risk.graphics.EfficientFrontierSurface", TemplateKind::LinesBySeries, "Risk",
     "Return"},
    {"risk.risk.graphics.algap", TemplateKind::Bars, "Date", "BuckValue"},
    {"risk.risk.graphics.cumalgap", TemplateKind::Steps, "Date", "CumBuckVal"},
};

}  // namespace

const Template* find_template(std::string_view name) {
  for (const Template& t : kTemplates)
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace qor::platform::output
