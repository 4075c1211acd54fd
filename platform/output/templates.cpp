// The table of templates the system's procedures and analyses name.
#include "platform/output/templates.h"

namespace qor::platform::output {
namespace {

const Template kTemplates[] = {
    {"risk.risk.OptSum", TemplateKind::Table, nullptr, nullptr},
    {"risk.risk.simplegap", TemplateKind::Table, nullptr, nullptr},
    {"cmp.MethodListing", TemplateKind::Table, nullptr, nullptr},
    // A line per date of the frontier: the frontiers of several horizons are not one line.
    {"risk.risk.graphics.EfficientFrontier", TemplateKind::Line, "Risk", "Return", "Date"},
    // The frontiers of all dates as a surface over Risk and Date, coloured by Return.
    {"risk.risk.graphics.EfficientFrontierSurface", TemplateKind::Surface, "Risk", "Date",
     nullptr, "Return"},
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
