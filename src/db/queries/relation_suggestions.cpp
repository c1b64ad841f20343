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

uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

class SuggestionFinder {
 public:
  explicit SuggestionFinder(const Db& db) : db_(db) {}

  RelationSuggestions find(int64_t limit) {
    read_related();
    read_facts(read_documents());
    for (auto& [key, fact] : facts_) {
      if (fact.holders.size() < 2) continue;
      // By id, so that each pair's first archive is the one of the smaller id.
      std::sort(fact.holders.begin(), fact.holders.end(),
                [this](uint32_t a, uint32_t b) { return numbers_.id(a) < numbers_.id(b); });
      shared_.push_back(&fact);
    }
    for (const Fact* fact : shared_) weigh_pairs(*fact);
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

  // The rows of one list and value come one after the other, so the fact of
  // the row before is looked up again only when the row names another.
  void read_facts(const std::unordered_map<std::string, std::vector<uint32_t>>& archives_of) {
    Statement st(db_, values_sql());
    for (size_t i = 0; i < std::size(kFactLists); ++i)
      st.bind(static_cast<int>(i + 1), kFactLists[i]);
    std::string kind;
    std::string normal;
    Fact* fact = nullptr;
    while (st.step()) {
      std::string row_kind = read_text(st, 0);
      std::string row_normal = read_text(st, 1);
      if (!fact || row_kind != kind || row_normal != normal) {
        kind = std::move(row_kind);
        normal = std::move(row_normal);
        auto [at, added] = facts_.try_emplace(kind + '\0' + normal);
        fact = &at->second;
        if (added) fact->fact = {fact_type(kind), read_text(st, 3)};
      }
      if (fact->too_common) continue;
      const auto archives = archives_of.find(read_text(st, 2));
      if (archives == archives_of.end()) continue;
      for (const uint32_t archive : archives->second) fact->add(archive);
    }
  }

  // Every two holders of the fact that no relation links gain its weight.
  void weigh_pairs(const Fact& fact) {
    const double weight = 1.0 / static_cast<double>(fact.holders.size() - 1);
    for (size_t i = 0; i < fact.holders.size(); ++i) {
      for (size_t j = i + 1; j < fact.holders.size(); ++j) {
        const uint64_t key = pair_key(fact.holders[i], fact.holders[j]);
        if (!related_.contains(key)) strength_[key] += weight;
      }
    }
  }

  RelationSuggestions strongest(int64_t limit) {
    std::vector<std::pair<uint64_t, double>> ranked(strength_.begin(), strength_.end());
    const auto kept = std::min(ranked.size(), static_cast<size_t>(std::max<int64_t>(0, limit)));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                      ranked.end(), [this](const auto& a, const auto& b) {
                        if (a.second != b.second) return a.second > b.second;
                        return ids_of(a.first) < ids_of(b.first);
                      });
    ranked.resize(kept);
    RelationSuggestions out;
    out.total = static_cast<int64_t>(strength_.size());
    for (const auto& [key, strength] : ranked)
      out.strongest.push_back({numbers_.id(static_cast<uint32_t>(key >> 32)),
                               numbers_.id(static_cast<uint32_t>(key)),
                               {},
                               strength});
    name_shared_facts(ranked, out.strongest);
    return out;
  }

  std::pair<const std::string&, const std::string&> ids_of(uint64_t key) const {
    return {numbers_.id(static_cast<uint32_t>(key >> 32)), numbers_.id(static_cast<uint32_t>(key))};
  }

  // The facts of the pairs kept, the rarest first, ties by type and value.
  void name_shared_facts(const std::vector<std::pair<uint64_t, double>>& ranked,
                         std::vector<RelationSuggestion>& suggestions) const {
    std::unordered_map<uint64_t, std::vector<const Fact*>> facts_of;
    for (const auto& [key, strength] : ranked) facts_of[key];
    for (const Fact* fact : shared_)
      for (size_t i = 0; i < fact->holders.size(); ++i)
        for (size_t j = i + 1; j < fact->holders.size(); ++j)
          if (const auto kept = facts_of.find(pair_key(fact->holders[i], fact->holders[j]));
              kept != facts_of.end())
            kept->second.push_back(fact);
    for (size_t i = 0; i < ranked.size(); ++i) {
      auto& facts = facts_of[ranked[i].first];
      std::sort(facts.begin(), facts.end(), [](const Fact* a, const Fact* b) {
        return std::tuple(a->holders.size(), a->fact.type, a->fact.value) <
               std::tuple(b->holders.size(), b->fact.type, b->fact.value);
      });
      for (const Fact* fact : facts) suggestions[i].shared.push_back(fact->fact);
    }
  }

  const Db& db_;
  ArchiveNumbers numbers_;
  std::unordered_set<uint64_t> related_;
  std::unordered_map<std::string, Fact> facts_;
  std::vector<const Fact*> shared_;  // the facts of two archives or more
  std::unordered_map<uint64_t, double> strength_;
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
