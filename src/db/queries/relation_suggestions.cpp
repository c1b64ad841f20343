#include "db/queries/relation_suggestions.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "db/column_reads.h"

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

// The values of the fact lists, read from the index by fact alone. Values too
// short to tell anyone apart, and e-mail addresses without an at sign, are no
// facts. An employer is one fact under any of its keys.
constexpr std::string_view kValuesSql = R"(
    SELECT CASE WHEN list LIKE 'additional:%' THEN 'employer' ELSE list END,
           normal_form, document_id, trim(value)
    FROM document_field_values
    WHERE list IN (SELECT value FROM json_each(?1))
      AND length(normal_form) >= CASE list WHEN 'idNumbers' THEN 4 WHEN 'emails' THEN 5 ELSE 2 END
      AND (list <> 'emails' OR instr(normal_form, '@') > 0))";

// Archive ids as small numbers, so that a pair is one 64-bit key.
class ArchiveNumbers {
 public:
  uint32_t of(const std::string& id) {
    const auto [at, added] = numbers_.try_emplace(id, static_cast<uint32_t>(ids_.size()));
    if (added) ids_.push_back(id);
    return at->second;
  }
  const std::string& id(uint32_t number) const { return ids_[number]; }

 private:
  std::unordered_map<std::string, uint32_t> numbers_;
  std::vector<std::string> ids_;
};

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

struct Pair {
  uint32_t from;  // the smaller id's number
  uint32_t to;
  double strength = 0;
  std::vector<const Fact*> facts;
};

uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

class SuggestionFinder {
 public:
  explicit SuggestionFinder(const Db& db) : db_(db) {}

  RelationSuggestions find(int64_t limit) {
    read_related();
    read_facts(read_documents());
    for (const auto& [key, fact] : facts_)
      if (fact.holders.size() >= 2) pair_holders(fact);
    return strongest(limit);
  }

 private:
  // Both directions of every relation.
  void read_related() {
    Statement st(db_, "SELECT from_archive_id, to_archive_id FROM archive_relations");
    while (st.step()) {
      const uint32_t a = numbers_.of(read_text(st, 0));
      const uint32_t b = numbers_.of(read_text(st, 1));
      related_.insert(pair_key(a, b));
      related_.insert(pair_key(b, a));
    }
  }

  std::unordered_map<std::string, std::vector<uint32_t>> read_documents() {
    std::unordered_map<std::string, std::vector<uint32_t>> archives_of;
    Statement st(db_, kDocumentsSql);
    while (st.step()) archives_of[read_text(st, 0)].push_back(numbers_.of(read_text(st, 1)));
    return archives_of;
  }

  void read_facts(const std::unordered_map<std::string, std::vector<uint32_t>>& archives_of) {
    Json lists = Json::array();
    for (const auto list : kFactLists) lists.push_back(list);
    Statement st(db_, kValuesSql);
    st.bind(1, lists.dump());
    std::string key;
    while (st.step()) {
      const auto archives = archives_of.find(read_text(st, 2));
      if (archives == archives_of.end()) continue;
      key = read_text(st, 0);
      key.push_back('\0');
      key += read_text(st, 1);
      auto [at, added] = facts_.try_emplace(key);
      if (added) at->second.fact = {fact_type(read_text(st, 0)), read_text(st, 3)};
      for (const uint32_t archive : archives->second) at->second.add(archive);
    }
  }

  // Every two holders of the fact, unless already related; the smaller id
  // goes first.
  void pair_holders(const Fact& fact) {
    const double weight = 1.0 / static_cast<double>(fact.holders.size() - 1);
    for (size_t i = 0; i < fact.holders.size(); ++i) {
      for (size_t j = i + 1; j < fact.holders.size(); ++j) {
        auto [a, b] = std::pair(fact.holders[i], fact.holders[j]);
        if (numbers_.id(b) < numbers_.id(a)) std::swap(a, b);
        const uint64_t key = pair_key(a, b);
        if (related_.contains(key)) continue;
        Pair& pair = pairs_.try_emplace(key, Pair{a, b, 0, {}}).first->second;
        pair.strength += weight;
        pair.facts.push_back(&fact);
      }
    }
  }

  RelationSuggestions strongest(int64_t limit) {
    std::vector<Pair*> ranked;
    ranked.reserve(pairs_.size());
    for (auto& [key, pair] : pairs_) ranked.push_back(&pair);
    const auto kept = std::min(ranked.size(), static_cast<size_t>(std::max<int64_t>(0, limit)));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                      ranked.end(),
                      [this](const Pair* a, const Pair* b) { return stronger(*a, *b); });
    RelationSuggestions out;
    out.total = static_cast<int64_t>(pairs_.size());
    for (size_t i = 0; i < kept; ++i) out.strongest.push_back(suggestion(*ranked[i]));
    return out;
  }

  bool stronger(const Pair& a, const Pair& b) const {
    if (a.strength != b.strength) return a.strength > b.strength;
    const std::string& a_from = numbers_.id(a.from);
    const std::string& b_from = numbers_.id(b.from);
    if (a_from != b_from) return a_from < b_from;
    return numbers_.id(a.to) < numbers_.id(b.to);
  }

  // The pair's facts, the rarest first, ties by type and value.
  RelationSuggestion suggestion(Pair& pair) const {
    std::sort(pair.facts.begin(), pair.facts.end(), [](const Fact* a, const Fact* b) {
      return std::tuple(a->holders.size(), a->fact.type, a->fact.value) <
             std::tuple(b->holders.size(), b->fact.type, b->fact.value);
    });
    RelationSuggestion s{numbers_.id(pair.from), numbers_.id(pair.to), {}, pair.strength};
    for (const Fact* f : pair.facts) s.shared.push_back(f->fact);
    return s;
  }

  const Db& db_;
  ArchiveNumbers numbers_;
  std::unordered_set<uint64_t> related_;
  std::unordered_map<std::string, Fact> facts_;
  std::unordered_map<uint64_t, Pair> pairs_;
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
