// Messages of the core: the framed copy in the listing output, the message
// box of the front end, and the status text.
#include <cstdio>

#include "bridge/bridge.hpp"
#include "bridge/text.hpp"
#include "core/util/units.hpp"

namespace bridge {

namespace {

constexpr std::size_t kTitleLimit = 80;
constexpr std::size_t kMessageLimit = 240;
constexpr int kFrameWidth = 74;

// A block of "*" lines 74 wide with the title and the word-wrapped text.
std::string framedBlock(const std::string& title, const std::string& message) {
    const int inner = kFrameWidth - 4;
    std::string out;
    const std::string border(kFrameWidth, '*');
    auto row = [&](const std::string& s) {
        std::string r = "* " + s;
        r.resize(kFrameWidth - 1, ' ');
        out += r + "*\n";
    };
    out += border + "\n";
    std::string t = title;
    const int pad = std::max(0, (inner - static_cast<int>(t.size())) / 2);
    row(std::string(pad, ' ') + t);
    out += border + "\n";
    std::size_t start = 0;
    while (start <= message.size()) {
        std::size_t nl = message.find('\n', start);
        if (nl == std::string::npos) nl = message.size();
        std::string para = message.substr(start, nl - start);
        do {
            std::string piece = para;
            if (static_cast<int>(piece.size()) > inner) {
                std::size_t cut = piece.rfind(' ', inner);
                if (cut == std::string::npos || cut == 0) cut = inner;
                piece = para.substr(0, cut);
                para = para.substr(cut);
                para.erase(0, para.find_first_not_of(' ') == std::string::npos ? para.size()
                                                                                   : para.find_first_not_of(' '));
            } else {
                para.clear();
            }
            row(piece);
        } while (!para.empty());
        start = nl + 1;
    }
    out += border + "\n";
    return out;
}

void writeListing(const std::string& block) {
    if (std::FILE* f = fileutil::unit_stream(fileutil::kListingUnit)) {
        std::fputs(block.c_str(), f);
        std::fflush(f);
    } else {
        // No listing file named (console runs, start-up): the framed copy
        // goes to the standard error stream so that it is not lost.
        std::fputs(block.c_str(), stderr);
    }
}

}  // namespace

std::string& program_name_text() {
    static std::string name;
    return name;
}

int report_error_to_gui(std::string_view title, std::string_view message, int kind) {
    std::string msg = trimmed(message);
    std::string listingMsg = msg.substr(0, std::min(msg.size(), kMessageLimit));
    if (trimmed(listingMsg).empty()) listingMsg = " ";
    if (kind == 9) listingMsg += "\n" + program_name_text() + " will be terminated!!!";
    std::string t = trimmed(title);
    std::string listingTitle = t.substr(0, std::min(t.size(), kTitleLimit));
    if (listingTitle.empty()) listingTitle = " ";
    writeListing(framedBlock(listingTitle, listingMsg));
    if (gui_mode() > 0 && auto_mode() == 0) {
        int answer = 0;
        if (callbacks().guiMessageBox) callbacks().guiMessageBox(t.c_str(), msg.c_str(), kind, &answer);
        return answer;
    }
    return kind == 5 ? 0 : 1;
}

void show_status_text(std::string_view text) {
    const std::string t = trimmed(text);
    if (callbacks().guiSetStatusText) callbacks().guiSetStatusText(t.c_str());
}

void install_report_sink() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    errormod::set_report_sink([](const std::string& title, const std::string& message, int kind) {
        return report_error_to_gui(title, message, kind);
    });
}

void report_exception(std::string_view what) {
    try {
        errormod::ERROR_TYPE err;
        errormod::error_set(err, what);
        install_report_sink();
        errormod::error_report(err);
    } catch (...) {
        // Nothing more can be done without risking the process.
    }
}

}  // namespace bridge
