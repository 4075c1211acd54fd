// The page layout of the HTML destination and the graph pages, and UTF-8 repair of texts.
#include "platform/output/html_pages.h"

#include "platform/output/svg_writer.h"

namespace qor::platform::output {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The page keeps the window's width: long texts wrap, wide tables, listings and graphs scroll
// or shrink in their own box. The contents stand in columns, entry after entry along the rows
// (so that a long list, which scrolls in a box of its own, reads on as it scrolls); each entry
// wraps inside its column with its number inside its box (a hanging indent), so that no entry
// reaches into the next column.
const char kStyle[] =
    "body{font-family:sans-serif;margin:1em 2em;overflow-wrap:anywhere}\n"
    "nav.toc{border:1px solid #ccc;background:#f7f7f7;padding:.5em 1em;margin:1em 0}\n"
    "nav.toc select{max-width:100%}\n"
    "nav.toc div.toc-list{max-height:24em;overflow-y:auto;margin:.5em 0 0}\n"
    "nav.toc ol{margin:0;padding:0;list-style-position:inside;display:grid;"
    "grid-template-columns:repeat(auto-fill,minmax(min(18em,100%),1fr));"
    "column-gap:2em;row-gap:.15em}\n"
    "nav.toc li{display:list-item;padding-left:3.2em;text-indent:-3.2em;min-width:0}\n"
    "section.group{margin:1em 0 2em;content-visibility:auto;contain-intrinsic-size:auto 40em}\n"
    "h2.byline{font-size:1.1em}\n"
    "p.empty-group{font-style:italic;color:#555}\n"
    "div.table-scroll{max-width:100%;overflow-x:auto;margin:1em 0}\n"
    "table.kpw{border-collapse:collapse;overflow-wrap:normal}\n"
    "table.kpw caption{font-weight:bold;text-align:left;padding:2px 0}\n"
    "table.kpw th,table.kpw td{border:1px solid #999;padding:2px 8px}\n"
    "table.kpw td.num,table.kpw th.num{text-align:right;font-variant-numeric:tabular-nums}\n"
    "table.sortable th{cursor:pointer}\n"
    "table.sortable th[aria-sort=ascending]::after{content:\" \\25B2\"}\n"
    "table.sortable th[aria-sort=descending]::after{content:\" \\25BC\"}\n"
    "pre.listing{font-family:monospace;max-width:100%;overflow-x:auto;overflow-wrap:normal}\n"
    "figure.graph{margin:1em 0;max-width:100%;overflow-x:auto}\n"
    "section.group svg{max-width:100%;height:auto}\n";

// The selector shows the group named by the location's fragment (all groups without one);
// links of the table of contents and the selector set the fragment. Table headings sort their
// column: numbers by their values (data-value, missing first), texts by their characters.
const char kScript[] =
    "(function(){\n"
    "var groups=Array.prototype.slice.call(document.querySelectorAll('section.group'));\n"
    "var sel=document.getElementById('group-select');\n"
    "function show(id){var hit=groups.some(function(g){return g.id===id;});\n"
    " groups.forEach(function(g){g.hidden=hit&&g.id!==id;});\n"
    " if(sel)sel.value=hit?id:'';}\n"
    "function go(id){if(id)location.hash='#'+id;\n"
    " else if(location.hash)history.replaceState(null,'',location.pathname+location.search);\n"
    " show(id);}\n"
    "function step(d){if(!groups.length)return;\n"
    " var i=-1;groups.forEach(function(g,k){if(sel&&g.id===sel.value)i=k;});\n"
    " i=i<0?(d>0?0:groups.length-1):Math.max(0,Math.min(groups.length-1,i+d));\n"
    " go(groups[i].id);}\n"
    "if(sel)sel.addEventListener('change',function(){go(sel.value);});\n"
    "var prev=document.getElementById('group-prev'),next=document.getElementById('group-next');\n"
    "if(prev)prev.addEventListener('click',function(){step(-1);});\n"
    "if(next)next.addEventListener('click',function(){step(1);});\n"
    "window.addEventListener('hashchange',function(){\n"
    " show(decodeURIComponent(location.hash.slice(1)));});\n"
    "show(decodeURIComponent(location.hash.slice(1)));\n"
    "function key(c,num){if(!c)return num?NaN:'';\n"
    " if(!num)return c.textContent;\n"
    " var v=c.getAttribute('data-value');return v===null||v===''?NaN:parseFloat(v);}\n"
    "function compare(x,y,num){if(!num)return x<y?-1:x>y?1:0;\n"
    " if(isNaN(x))return isNaN(y)?0:-1;if(isNaN(y))return 1;return x-y;}\n"
    "document.querySelectorAll('table.sortable').forEach(function(t){\n"
    " var heads=t.querySelectorAll('thead th');\n"
    " heads.forEach(function(th,col){th.tabIndex=0;\n"
    "  function sort(){var up=th.getAttribute('aria-sort')!=='ascending';\n"
    "   heads.forEach(function(h){h.removeAttribute('aria-sort');});\n"
    "   th.setAttribute('aria-sort',up?'ascending':'descending');\n"
    "   var num=th.classList.contains('num'),body=t.tBodies[0];\n"
    "   var rows=Array.prototype.slice.call(body.rows);\n"
    "   rows.sort(function(a,b){var r=compare(key(a.cells[col],num),key(b.cells[col],num),num);\n"
    "    return up?r:-r;});\n"
    "   rows.forEach(function(r){body.appendChild(r);});}\n"
    "  th.addEventListener('click',sort);\n"
    "  th.addEventListener('keydown',function(e){if(e.key==='Enter')sort();});});});\n"
    "})();\n";

// The length of the UTF-8 sequence at text[i] when it is valid; else 0 and *bad the length of
// its maximal bad part (at least 1).
std::size_t sequence_at(std::string_view text, std::size_t i, std::size_t* bad) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  std::size_t len = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) low = 0xA0;   // overlong
    if (c == 0xED) high = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) low = 0x90;   // overlong
    if (c == 0xF4) high = 0x8F;  // above U+10FFFF
  }
  std::size_t k = 1;
  for (; len > 0 && k < len && i + k < text.size(); ++k) {
    unsigned char d = byte(i + k);
    if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) break;
  }
  if (len > 0 && k == len) {
    // U+FFFE and U+FFFF are not characters of an XML document.
    if (c == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) {
      *bad = 3;
      return 0;
    }
    return len;
  }
  *bad = k;
  return 0;
}

}  // namespace

const char kEmptyGroupNotice[] = "This group has no data: nothing is drawn for it.";

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    std::size_t bad = 0, len = sequence_at(text, i, &bad);
    if (len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += kReplacement;
      i += bad;
    }
  }
  return out;
}

const char* page_style() { return kStyle; }

std::string group_title(const PageGroup& g) {
  std::string heading = g.heading.empty() && !g.total ? g.id : g.heading;
  if (!g.total || heading == "Totals") return heading;
  return heading.empty() ? "Totals" : "Totals: " + heading;
}
const char* page_script() { return kScript; }

std::string group_page(const std::string& title, const std::vector<PageGroup>& groups) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
      escape_markup(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n<h1>" +
      escape_markup(title) + "</h1>\n";
  if (!groups.empty()) {
    std::string options, links;
    for (const PageGroup& g : groups) {
      std::string heading = escape_markup(group_title(g));
      options += "<option value=\"" + g.id + "\">" + heading + "</option>\n";
      links += "<li><a href=\"#" + g.id + "\">" + heading + "</a>" +
               (g.empty ? " <span class=\"empty-mark\">(no data)</span>" : "") + "</li>\n";
    }
    out +=
        "<nav class=\"toc\" aria-label=\"Contents\">\n<label>Show <select id=\"group-select\">\n"
        "<option value=\"\">All " +
        std::to_string(groups.size()) + " groups</option>\n" + options +
        "</select></label>\n<button type=\"button\" id=\"group-prev\">Previous</button>\n"
        "<button type=\"button\" id=\"group-next\">Next</button>\n"
        "<div class=\"toc-list\">\n<ol>\n" +
        links + "</ol>\n</div>\n</nav>\n";
  }
  out += "<main>\n";
  for (const PageGroup& g : groups) {
    out += "<section class=\"group\" id=\"" + g.id + "\"";
    if (g.number > 0) out += " data-group=\"" + std::to_string(g.number) + "\"";
    out += ">\n";
    if (!g.heading.empty() || g.total)
      out += "<h2 class=\"byline\">" + escape_markup(group_title(g)) + "</h2>\n";
    out += g.empty && !g.keep_body
               ? std::string("<p class=\"empty-group\">") + kEmptyGroupNotice + "</p>\n"
               : g.body;
    out += "</section>\n";
  }
  return out + "</main>\n<script>//<![CDATA[\n" + kScript + "//]]>\n</script>\n</body>\n</html>\n";
}

}  // namespace qor::platform::output
