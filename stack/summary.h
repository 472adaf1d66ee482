// A stack in one line: the facts an archivist sorts a collection by (its
// format and versions, card count and size, whether its header checksum is
// right, private access, how many problems reading it gave, what it needs
// from outside, whether its scripts copy themselves into other stacks), as
// one JSON object (the "hcsummary/1" shape, described by
// hcsummary.schema.json beside this file) or as one CSV row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "stack/stack.h"

namespace hcstack {

// An external a script of the stack calls (a message or function no
// handler of the stack takes), and whether a fork holds an XCMD or XFCN of
// that name.
struct calledexternal {
  std::string name;
  bool function = false;
  bool present = false;
};

// What the summary tells beyond the data fork, from the stack's wrapper and
// resource fork.
struct summaryfacts {
  std::string name;                  // the stack's name (as a collection gives it)
  std::string wrapper;               // the form it came in: "bare data fork", "MacBinary II", ...
  std::string resourcefork;          // the file its fork came from; "" for none
  std::vector<std::string> externals;  // the fork's XCMDs and XFCNs: "XCMD Name"
  std::vector<calledexternal> called;  // what its scripts call, in name order
  std::vector<std::string> forkfonts;  // the fork's FONT, NFNT and FOND names
  std::vector<int> missingicons;     // icons buttons use that the fork lacks
  std::size_t otherproblems = 0;     // damage outside the data fork (its wrapper)
};

// One JSON object, no line end. `s` not a stack, or `error` not empty (the
// file could not be read): the object says only that, with the reason.
std::string summaryjson(const stack& s, const std::string& file, const summaryfacts& facts,
                        const std::string& error = "");
// The CSV header line and one row (RFC 4180 quoting, CRLF-free: each ends in
// "\n"); lists are joined with "; ".
std::string summarycsvheader();
std::string summarycsv(const stack& s, const std::string& file, const summaryfacts& facts,
                       const std::string& error = "");

// Whether a script of the stack copies a script into another stack, as the
// HyperCard viruses of the 1990s did: a script that takes "the script of
// this stack" (or "of me") and also does "set the script of". Case and runs
// of blanks do not matter; scripts are read as text, never run.
bool copiesscript(const stack& s);

}  // namespace hcstack
