/*
 * Wraps a popen stream that is read byte by byte. The stream pointer is the only state: null means
 * closed, and both close() and the destructor go by it.
 */
#include "process/processManager.h"

#include "app/MyException.h"

ProcessManager::ProcessManager(const std::string& command) : stream(popen(command.c_str(), "r"))
{
    if (stream == nullptr)
        raiseProgramError("Can't open pipe for command '" + command + "' !");
}

ProcessManager::~ProcessManager()
{
    if (stream != nullptr)
        pclose(stream);
}

bool ProcessManager::eof() const
{
    return stream == nullptr || std::feof(stream) || std::ferror(stream);
}

bool ProcessManager::readLine(std::string& line)
{
    line.clear();
    if (stream == nullptr)
        return true;
    while (!std::feof(stream)) {
        const int byte = std::fgetc(stream);
        // Text before the end stays in line: "ab" without a line feed gives false and "ab".
        if (byte == EOF)
            return false;
        // CR LF therefore yields an extra empty line.
        if (byte == '\n' || byte == '\r')
            return true;
        line.push_back(static_cast<char>(byte));
    }
    return true;
}

std::string ProcessManager::readLine()
{
    std::string line;
    readLine(line);
    return line;
}

int ProcessManager::close()
{
    if (stream == nullptr)
        raiseProgramError("Pipe not open !");
    const int status = pclose(stream);
    // Keeps the destructor from closing the same stream twice.
    stream = nullptr;
    return status;
}
