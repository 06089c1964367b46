#include "irc/mode_batch.h"

#include <utility>

#include "net/server_sock.h"

ModeBatch::ModeBatch(CServerSock& sock, std::string target, bool priority)
    : sock_(sock), target_(std::move(target)), priority_(priority) {}

void ModeBatch::AddMode(bool plus, char letter, std::string_view parameter) {
    // Every line starts with a sign; within a line a sign is written only
    // where it changes.
    if (count_ == 0 || plus != plus_) {
        plus_ = plus;
        letters_ += plus ? '+' : '-';
    }
    letters_ += letter;
    if (!parameter.empty()) {
        if (!parameters_.empty()) parameters_ += ' ';
        parameters_.append(parameter);
    }
    if (++count_ >= kChangesPerLine) FlushModes();
}

void ModeBatch::FlushModes() {
    if (count_ == 0) return;
    sock_.AddWord("Mode");
    sock_.AddWord(target_);
    sock_.AddWord(letters_);
    // One word, so the parameters keep the order of their letters.
    sock_.AddWord(parameters_);
    sock_.SendLine(priority_);
    count_ = 0;
    letters_.clear();
    parameters_.clear();
}
