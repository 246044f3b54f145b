// Every real CIF of the test corpus through the lexer and the block reader:
// blocks, items and values as gemmi sees them (tests/data/formats/cif).
#include "core/cif/cif_words.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace cif_lex;
using namespace cif_words;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = fs::path(VELMO_SOURCE_DIR) / "tests/data/formats/cif";

// The hash is 64-bit FNV-1a and runs on across calls, so adding "a" then "b" gives the same value
// as adding "ab". Callers have to put separators into the text themselves, and the order of the
// items counts.
struct Digest {
    std::string name;
    int pairs = 0, loops = 0;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    void add(const std::string& s) {
        for (unsigned char c : s) {
            hash ^= c;
            hash *= 0x100000001b3ULL;
        }
    }
};

// Carriage returns go before hashing, so a multi-line value gives the same hash whether its lines
// end in CR LF or LF.
std::string plain(const CifToken& t) {
    std::string s = t.text;
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// The blocks of a text as gemmi's document model holds them.
std::vector<Digest> digest_blocks(const std::string& text) {
    // These control characters end each field and each record. Without them the values "ab", "c"
    // and "a", "bc" would hash alike.
    const std::string US = "\x1f", RS = "\x1e";
    CifLexer lx(text, "corpus");
    std::vector<Digest> out;
    for (CifToken t = lx.next(); t.kind != CifTokenKind::End; t = lx.next()) {
        if (t.kind == CifTokenKind::BlockHeader) {
            out.emplace_back();
            out.back().name = t.text;
            continue;
        }
        // Items that stand before the first block header are gathered in a block with an empty
        // name.
        if (out.empty()) out.emplace_back();
        Digest& d = out.back();
        if (t.kind == CifTokenKind::Tag) {
            CifToken v = lx.next();
            ++d.pairs;
            d.add(t.text + US + plain(v) + RS);
        } else if (t.kind == CifTokenKind::Loop) {
            // A loop adds two records: for "loop_ _x _y 1 2" the first holds loop_, _x and _y, the
            // second 1 and 2, each field closed by US. The tag scan stops on the first token that
            // is no tag, and the value scan starts from that same token.
            ++d.loops;
            std::string tags = "loop_" + US;
            for (t = lx.next(); t.kind == CifTokenKind::Tag; t = lx.next()) tags += t.text + US;
            d.add(tags + RS);
            std::string values;
            for (; t.kind == CifTokenKind::Value; t = lx.next()) values += plain(t) + US;
            d.add(values + RS);
            // The token that ended the values belongs to what follows. It goes back so that the
            // outer loop meets it, be it a tag, a header or the end.
            lx.push_back(t);
        }
    }
    return out;
}

std::string read_all(const fs::path& p) {
    std::string text, msg;
    // EXPECT, as gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(cif_read_file_text(p.string(), text, msg)) << p;
    return text;
}

}  // namespace

TEST(CifCorpus, LexerAgreesWithGemmiOnEveryFile) {
    std::ifstream in(kCorpus / "lexer_digest.txt");
    ASSERT_TRUE(in) << "missing fixture";
    std::map<std::string, std::vector<std::string>> expected;  // file -> lines
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        std::string kind, file;
        ls >> kind >> file;
        // Whole lines are kept in fixture order, one per block, to be compared by index below.
        expected[file].push_back(line);
    }
    int files = 0;
    for (const auto& [file, lines] : expected) {
        ++files;
        const std::string text = read_all(kCorpus / file);
        const auto blocks = digest_blocks(text);
        if (lines[0].rfind("FAIL", 0) == 0) {
            // gemmi refuses these; the lexer must still get through them.
            EXPECT_FALSE(blocks.empty()) << file;
            continue;
        }
        // A differing count ends the test here, which keeps the indexing below within both
        // vectors.
        ASSERT_EQ(blocks.size(), lines.size()) << file;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Sixteen hex digits and the terminating NUL.
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(blocks[i].hash));
            const std::string got = "BLOCK " + file + " " + blocks[i].name + " " +
                                    std::to_string(blocks[i].pairs) + " " +
                                    std::to_string(blocks[i].loops) + " " + hex;
            EXPECT_EQ(got, lines[i]);
        }
    }
    // An empty or cut-off digest file would otherwise pass with little or nothing compared.
    EXPECT_GT(files, 200);
}

TEST(CifCorpus, BlockReaderOnFilesGemmiRefuses) {
    struct Case {
        const char* file;
        const char* block;
        bool warning;
        const char* in_message;
    } cases[] = {
        // Latin-1 bytes in labels: read, columns aligned.
        {"cod-sample/9003354.cif", "data_9003354", false, ""},
        {"variants/edge_2009397-no-data-block-heading.cif", "", false, ""},
        {"variants/edge_2009397-syntax-error.cif", "data_2009397", true, "line 34: value 'ccc'"},
        {"variants/edge_duplicate_loop_tag.cif", "data_1", false, ""},
    };
    for (const auto& c : cases) {
        CifLexer lx(read_all(kCorpus / c.file), c.file);
        CifWordTable t;
        cif_init_words(t);
        bool stop = false;
        int lines = 0;
        std::string name;
        errormod::ERROR_TYPE err;
        cif_read_loop(t, lx, stop, lines, name, err);
        EXPECT_FALSE(stop) << c.file;
        EXPECT_EQ(name, c.block) << c.file;
        // Compared both ways: an unexpected warning fails as much as a missing one.
        EXPECT_EQ(err.warning, c.warning) << c.file << ": " << err.message;
        EXPECT_NE(err.message.find(c.in_message), std::string::npos) << err.message;
        EXPECT_FALSE(t[kAtomSiteFractX].ragged) << c.file;
    }
}
