// The JSON object of `qvhost info --json`, built from the answers of the info walk
// (info_walk.h), whichever compiler built the walk.
#ifndef HOST_INFO_INFO_JSON_H
#define HOST_INFO_INFO_JSON_H

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/info/info_walk.h"
#include "host/info/json_text.h"
#include "host/info/sha256.h"
#include "host/session/module_loader.h"

class InfoJsonBuilder {
public:
    explicit InfoJsonBuilder(const std::string& file);
    InfoJsonBuilder(const InfoJsonBuilder&) = delete;
    InfoJsonBuilder& operator=(const InfoJsonBuilder&) = delete;

    // The callbacks to hand to the walk; they throw nothing.
    const QvInfoSink* sink() const { return &sink_; }
    // The object once the walk has returned status; throws what stopped the walk. opened tells
    // whether identify recognised the file and the reader opened it.
    Json finish(int32_t status, bool& opened);

private:
    friend struct InfoJsonEvents;

    QvInfoSink sink_;
    Json out_;
    Json images_ = Json::array();
    Json image_;
    Json info_;  // the image's answers, moved into image_ at its end
    uint64_t blocks_ = 0;
    uint32_t bitsPerSample_ = 1;
    int32_t identified_ = 0;
    bool opened_ = false;
    std::unique_ptr<Sha256> rowHash_;
    std::vector<uint8_t> buffer_;
    std::exception_ptr failure_;
};

// The JSON object of `qvhost info --json`. opened tells whether identify recognised the file
// and the reader opened it.
Json describeFile(LoadedModule& module, QvStream& stream, const std::string& file, bool& opened);

#endif
