// Transfer files in memory, with read and write failures a test can plant.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/transfer_file.h"

class FakeTransferFiles : public TransferFiles {
  public:
    std::unique_ptr<TransferFile> OpenForReading(const std::string& path, uint64_t& size,
                                                 TransferFileError& error) override;
    std::unique_ptr<TransferFile> CreateForReceiving(const std::string& path, Create mode,
                                                     TransferFileError& error) override;
    bool Exists(const std::string& path) override { return files.count(path) != 0; }

    // The files by path, with their bytes.
    std::map<std::string, std::string> files;
    // The length OpenForReading reports, where it differs from the bytes.
    std::map<std::string, uint64_t> reportedSize;

    // The script.
    int readErrorAfter = -1;   // reads that succeed before every later one fails
    int writeErrorAfter = -1;  // writes that succeed before every later one fails
    int errorCode = 5;         // EIO

    // What happened.
    std::vector<std::pair<std::string, Create>> creates;
    int reads = 0;
    std::vector<size_t> readSizes;  // what each read asked for
    int writes = 0;                 // attempts, failed ones included
    int openFiles = 0;
};
