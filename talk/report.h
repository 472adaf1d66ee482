// A stack's scripts audited, for people who audit stacks: for each script
// its object, its handlers, the messages and functions each calls and the
// objects of the stack that handle them, its globals, whether it writes the
// scripts of other objects, and what the parser noted; then the externals
// the stack calls and whether its resource fork holds them. As text, as one
// JSON document (schema stack/hctalk.schema.json), or every script printed
// in canonical HyperTalk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "stack/stack.h"
#include "talk/audit.h"
#include "talk/syntax.h"

namespace talk {

struct scriptof {
  std::string object;  // card button id 3 of card id 3001
  std::string name;    // the object's name
  std::string text;
  script tree;
  scriptaudit audit;
};

struct stackreport {
  std::vector<scriptof> scripts;
  std::map<std::string, std::string> fork;  // lower-case name: XCMD or XFCN
  bool hasfork = false;
  bool script = false;  // one bare script, not a stack
};

// The scripts of a stack that hold more than blank space: the stack's, then
// each background's and its parts', then each card's and its parts'.
std::vector<scriptof> scriptsofstack(const hcstack::stack& s);

// The names of the XCMD and XFCN resources of a fork, in lower case, with
// their type.
std::map<std::string, std::string> externalsinfork(const std::string& rsrc);

// The messages and functions the scripts of a stack call that no handler
// of the stack takes and HyperTalk does not know: the externals (XCMDs and
// XFCNs) it needs, or HyperCard's own messages; each once (case folded),
// in name order, under the spelling met first.
struct unhandledcall {
  std::string name;
  bool function = false;
};
std::vector<unhandledcall> unhandledcalls(const hcstack::stack& s);

// Parses and audits every script of the report; true when any of them has
// a diagnostic.
bool auditscripts(stackreport& r);

// The report as text, as JSON (`tree`: each script's syntax tree too), and
// every script printed canonically, each after a line naming its object.
std::string reporttext(const stackreport& r);
std::string reportjson(const stackreport& r, bool tree);
std::string reportprinted(const stackreport& r);

}  // namespace talk
