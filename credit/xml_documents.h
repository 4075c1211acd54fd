// The counterparty and mitigation configurations as XML documents: the writers that turn the
// run context's containers into text for the environment store, and the readers that rebuild
// (or merge into) the containers from such text on the host's XML parser service.
#pragma once

namespace qor {

struct RSKCON;
struct xmlconv;  // one conversion's work block

namespace vector381 {
constexpr int kSlotRskcptyxmlinit = 393;
constexpr int kSlotRskcptyxmlfree = 394;
constexpr int kSlotRskcptyxmlparse = 395;
constexpr int kSlotRskcptybuildxml = 396;
constexpr int kSlotRskmitxmlinit = 398;
constexpr int kSlotRskmitxmlfree = 399;
constexpr int kSlotRskmitxmlparse = 400;
constexpr int kSlotRskmitbuildxml = 401;
}  // namespace vector381

// The work block of a conversion for con; null after message 167/6015 (memory) or 167/6017
// (no parser).
xmlconv* rskcptyxmlinit(RSKCON* con);
xmlconv* rskmitxmlinit(RSKCON* con);
// Releases a work block (null is allowed).
void rskcptyxmlfree(xmlconv* block);
void rskmitxmlfree(xmlconv* block);
// Reads the document (length bytes) into the run context's container, making the container
// when there is none and replacing entries of the same names otherwise: 0, or 1 with the
// parser's status text in the block (xmlconv_status). What was read before a failure stays.
[[nodiscard]] int rskcptyxmlparse(xmlconv* block, const char* text, int length);
[[nodiscard]] int rskmitxmlparse(xmlconv* block, const char* text, int length);
// The document of the run context's container, valid until the block is freed or builds
// again; null when the context has no container (or memory is short).
const char* rskcptybuildxml(xmlconv* block);
const char* rskmitbuildxml(xmlconv* block);
// The status text of the block's last parse (empty after a success).
const char* xmlconv_status(const xmlconv* block);

}  // namespace qor
