#include "process/MediumInspection.h"

MediumInspection::MediumInspection(const std::string& source, Done whenDone)
    : medium(source), done(std::move(whenDone)),
      // Its complaints on standard error are not for the user: a failure
      // says what it is on standard output.
      command({"quillon", "--forGui", "--inspect", source}, ChildProcess::Stderr::Discarded,
              [this](const std::string& line) { lines.push_back(line); },
              [this](int waitStatus) {
                  result = MediaFacts::fromInspection(lines, waitStatus);
                  over = true;
                  // Copies: the handler may destroy this inspection.
                  const Done handler = done;
                  const MediaFacts facts = result;
                  handler(facts);
              })
{
}

MediumInspection::~MediumInspection() = default;
