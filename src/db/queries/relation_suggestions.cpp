#include "db/queries/relation_suggestions.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "db/column_reads.h"
#include "utils/string_numbers.h"

namespace kestrova::db {
namespace {

// The lists of the field-value index that name who a document is about:
// its people, e-mail addresses and id numbers, and the additional fields that
// name an employer, a school or another body one belongs to.
constexpr std::string_view kFactLists[] = {
    "names",
    "emails",
    "idNumbers",
    "additional:employer",
    "additional:employer_name",
    "additional:institution",
    "additional:institution_name",
    "additional:company",
    "additional:company_name",
    "additional:organization",
    "additional:organization_name",
    "additional:school",
    "additional:school_name",
};

// The type of fact the page names, by the kind the query gives.
std::string fact_type(std::string_view kind) {
  if (kind == "names") return "name";
  if (kind == "emails") return "email";
  if (kind == "idNumbers") return "idNumber";
  return std::string(kind);  // "employer"
}

// The current, read documents of live archives, each with an archive that
// holds it (a row per link). Documents that are not are told by indexes, so
// no document's row, which carries its whole text, is read.
constexpr std::string_view kDocumentsSql = R"(
    SELECT ad.document_id, ad.archive_id FROM archive_documents ad
    JOIN archives a ON a.id = ad.archive_id AND a.trashed_at IS NULL
    WHERE ad.document_id NOT IN (
      SELECT id FROM documents WHERE trashed_at IS NOT NULL
      UNION ALL
      SELECT id FROM documents
      WHERE ocr_status IN ('pending', 'processing', 'failed', 'skipped')
      UNION ALL
      SELECT previous_version_id FROM documents WHERE previous_version_id IS NOT NULL))";

// The values of the fact lists (bound as ?1, ?2...), read from the index
// alone, in its order: a fact's rows one after the other. Values too short to
// tell anyone apart, and e-mail addresses without an at sign, are no facts. An
// employer is one fact under any of its keys.
const std::string& values_sql() {
  static const std::string kSql = [] {
    std::string lists;
    for (size_t i = 1; i <= std::size(kFactLists); ++i)
      lists += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return R"(
    SELECT CASE WHEN list LIKE 'additional:%' THEN 'employer' ELSE list END,
           normal_form, document_id, trim(value)
    FROM document_field_values
    WHERE list IN ()" +
           lists + R"()
      AND length(normal_form) >= CASE list WHEN 'idNumbers' THEN 4 WHEN 'emails' THEN 5 ELSE 2 END
      AND (list <> 'emails' OR instr(normal_form, '@') > 0)
    ORDER BY list, normal_form)";
  }();
  return kSql;
}

// One fact and the archives whose documents hold it, until there are too many.
struct Fact {
  SharedFact fact;
  std::vector<uint32_t> holders;
  bool too_common = false;

  void add(uint32_t archive) {
    if (too_common || std::find(holders.begin(), holders.end(), archive) != holders.end()) return;
    holders.push_back(archive);
    if (holders.size() > static_cast<size_t>(kMaxArchivesPerFact)) {
      too_common = true;
      holders = {};
    }
  }
};

// A fact's weight 1/(k-1) in whole units of this many per 1: strengths are
// added up exactly, whatever the order, so equal strengths tie and go by ids.
constexpr int64_t kWeightUnits = [] {
  int64_t units = 1;
  for (int64_t k = 2; k <= kMaxArchivesPerFact; ++k) units = std::lcm(units, k - 1);
  return units;
}();

uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// The archives of each current document, by the document's number.
class DocumentArchives {
 public:
  explicit DocumentArchives(const Db& db, const StringNumbers& archives) {
    std::vector<std::pair<uint32_t, uint32_t>> links;  // document, archive
    Statement st(db, kDocumentsSql);
    while (st.step())
      if (const auto archive = archives.find(st.text_view(1)))
        links.emplace_back(documents_.number(st.text_view(0)), *archive);
    firsts_.assign(documents_.size() + 1, 0);
    for (const auto& [document, archive] : links) ++firsts_[document + 1];
    for (size_t i = 1; i < firsts_.size(); ++i) firsts_[i] += firsts_[i - 1];
    archives_.resize(links.size());
    std::vector<uint32_t> next(firsts_.begin(), firsts_.end() - 1);
    for (const auto& [document, archive] : links) archives_[next[document]++] = archive;
  }

  // None for a document that is not current, read and in a live archive.
  std::span<const uint32_t> of(std::string_view document_id) const {
    const auto document = documents_.find(document_id);
    if (!document) return {};
    return std::span(archives_).subspan(firsts_[*document],
                                        firsts_[*document + 1] - firsts_[*document]);
  }

 private:
  StringNumbers documents_;
  std::vector<uint32_t> firsts_;  // of each document's archives in archives_
  std::vector<uint32_t> archives_;
};

// A fact shared by a pair of archives, found once per fact and pair.
struct PairFact {
  uint64_t pair;
  uint32_t fact;  // its place among the shared facts, the rarest first

  auto operator<=>(const PairFact&) const = default;
};

class SuggestionFinder {
 public:
  explicit SuggestionFinder(const Db& db) : db_(db) {}

  RelationSuggestions find(int64_t limit) {
    read_archives();
    read_related();
    read_facts(DocumentArchives(db_, archives_));
    rank_shared_facts();
    return strongest(pair_facts(), limit);
  }

 private:
  // Numbered in the order of their ids, so that comparing two numbers
  // compares the ids.
  void read_archives() {
    Statement st(db_, "SELECT id FROM archives ORDER BY id");
    while (st.step()) archives_.number(st.text_view(0));
  }

  // Both directions of every relation.
  void read_related() {
    Statement st(db_, "SELECT from_archive_id, to_archive_id FROM archive_relations");
    while (st.step()) {
      const auto a = archives_.find(st.text_view(0));
      const auto b = archives_.find(st.text_view(1));
      if (!a || !b) continue;
      related_.push_back(pair_key(*a, *b));
      related_.push_back(pair_key(*b, *a));
    }
    std::sort(related_.begin(), related_.end());
  }

  // The rows of one list and value come one after the other, so the fact of
  // the row before is looked up again only when the row names another.
  void read_facts(const DocumentArchives& archives_of) {
    Statement st(db_, values_sql());
    for (size_t i = 0; i < std::size(kFactLists); ++i)
      st.bind(static_cast<int>(i + 1), kFactLists[i]);
    std::unordered_map<std::string, uint32_t> fact_of;
    std::string kind;
    std::string normal;
    Fact* fact = nullptr;
    while (st.step()) {
      const std::string_view row_kind = st.text_view(0);
      const std::string_view row_normal = st.text_view(1);
      if (!fact || row_kind != kind || row_normal != normal) {
        kind = row_kind;
        normal = row_normal;
        const auto [at, added] =
            fact_of.try_emplace(kind + '\0' + normal, static_cast<uint32_t>(facts_.size()));
        if (added) facts_.push_back({.fact = {fact_type(kind), read_text(st, 3)}, .holders = {}});
        fact = &facts_[at->second];
      }
      if (fact->too_common) continue;
      for (const uint32_t archive : archives_of.of(st.text_view(2))) fact->add(archive);
    }
  }

  // The facts of two archives or more, the rarest first, ties by type and
  // value: the order a suggestion names them in and adds up their weights.
  void rank_shared_facts() {
    for (Fact& fact : facts_) {
      if (fact.holders.size() < 2) continue;
      std::sort(fact.holders.begin(), fact.holders.end());
      shared_.push_back(&fact);
    }
    std::stable_sort(shared_.begin(), shared_.end(), [](const Fact* a, const Fact* b) {
      return std::tuple(a->holders.size(), a->fact.type, a->fact.value) <
             std::tuple(b->holders.size(), b->fact.type, b->fact.value);
    });
  }

  // Every two holders of each shared fact, by pair and then by the fact's rank.
  std::vector<PairFact> pair_facts() const {
    size_t count = 0;
    for (const Fact* fact : shared_) count += fact->holders.size() * (fact->holders.size() - 1) / 2;
    std::vector<PairFact> out;
    out.reserve(count);
    for (uint32_t rank = 0; rank < shared_.size(); ++rank) {
      const auto& holders = shared_[rank]->holders;
      for (size_t i = 0; i < holders.size(); ++i)
        for (size_t j = i + 1; j < holders.size(); ++j)
          out.push_back({pair_key(holders[i], holders[j]), rank});
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  bool related(uint64_t pair) const {
    return std::binary_search(related_.begin(), related_.end(), pair);
  }

  // A pair no relation links yet, its facts a run of the pair facts.
  struct Candidate {
    uint64_t pair;
    double strength;
    size_t first;  // its first fact in the pair facts
    size_t end;
  };

  std::vector<Candidate> candidates(const std::vector<PairFact>& facts) const {
    std::vector<Candidate> out;
    for (size_t first = 0, end = 0; first < facts.size(); first = end) {
      int64_t units = 0;
      for (end = first; end < facts.size() && facts[end].pair == facts[first].pair; ++end)
        units += kWeightUnits / static_cast<int64_t>(shared_[facts[end].fact]->holders.size() - 1);
      if (!related(facts[first].pair))
        out.push_back({facts[first].pair,
                       static_cast<double>(units) / static_cast<double>(kWeightUnits), first, end});
    }
    return out;
  }

  // Archive numbers follow their ids, so ties go by the pairs' keys.
  RelationSuggestions strongest(const std::vector<PairFact>& facts, int64_t limit) const {
    std::vector<Candidate> ranked = candidates(facts);
    const auto kept = std::min(ranked.size(), static_cast<size_t>(std::max<int64_t>(0, limit)));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                      ranked.end(), [](const Candidate& a, const Candidate& b) {
                        if (a.strength != b.strength) return a.strength > b.strength;
                        return a.pair < b.pair;
                      });
    RelationSuggestions out;
    out.total = static_cast<int64_t>(ranked.size());
    out.strongest.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
      const Candidate& c = ranked[i];
      RelationSuggestion& s = out.strongest.emplace_back();
      s.from_archive_id = archives_.text(static_cast<uint32_t>(c.pair >> 32));
      s.to_archive_id = archives_.text(static_cast<uint32_t>(c.pair));
      s.strength = c.strength;
      for (size_t f = c.first; f < c.end; ++f) s.shared.push_back(shared_[facts[f].fact]->fact);
    }
    return out;
  }

  const Db& db_;
  StringNumbers archives_;
  std::vector<uint64_t> related_;  // sorted
  std::vector<Fact> facts_;
  std::vector<const Fact*> shared_;  // ranked
};

}  // namespace

OrderedJson RelationSuggestion::to_json() const {
  OrderedJson facts = OrderedJson::array();
  for (const auto& fact : shared) facts.push_back({{"type", fact.type}, {"value", fact.value}});
  return OrderedJson{{"fromArchiveId", from_archive_id},
                     {"toArchiveId", to_archive_id},
                     {"shared", std::move(facts)},
                     {"strength", strength}};
}

OrderedJson RelationSuggestions::to_json() const {
  OrderedJson list = OrderedJson::array();
  for (const auto& s : strongest) list.push_back(s.to_json());
  return OrderedJson{{"strongest", std::move(list)}, {"total", total}};
}

RelationSuggestions list_relation_suggestions(const Db& db, int64_t limit) {
  return SuggestionFinder(db).find(limit);
}

}  // namespace kestrova::db
