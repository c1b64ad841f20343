#include "db/queries/relation_suggestions.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "db/column_reads.h"
#include "db/queries/document_records.h"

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

std::string fact_lists_json() {
  Json lists = Json::array();
  for (const auto list : kFactLists) lists.push_back(list);
  return lists.dump();
}

// Each fact once per archive that holds it, with the number of archives that
// do, for the facts held by two archives up to ?2; grouped by fact. An
// employer is one fact under any of its keys. Values too short to tell anyone
// apart, and e-mail addresses without an at sign, are no facts. The
// documents' rows are read for their status only.
const std::string& facts_sql() {
  static const std::string kSql = R"(
    WITH facts AS (
      SELECT CASE WHEN v.list LIKE 'additional:%' THEN 'employer' ELSE v.list END AS kind,
             v.normal_form, ad.archive_id, MIN(trim(v.value)) AS value
      FROM document_field_values v
      JOIN documents d ON d.id = v.document_id
      JOIN archive_documents ad ON ad.document_id = v.document_id
      JOIN archives a ON a.id = ad.archive_id AND a.trashed_at IS NULL
      WHERE v.list IN (SELECT value FROM json_each(?1))
        AND length(v.normal_form) >=
            CASE v.list WHEN 'idNumbers' THEN 4 WHEN 'emails' THEN 5 ELSE 2 END
        AND (v.list <> 'emails' OR instr(v.normal_form, '@') > 0)
        AND d.ocr_status = 'done' AND )" +
                                  std::string(kCurrentDocumentCondition) + R"(
      GROUP BY kind, v.normal_form, ad.archive_id),
    held AS (
      SELECT *, COUNT(*) OVER (PARTITION BY kind, normal_form) AS holders FROM facts)
    SELECT kind, normal_form, archive_id, value, holders FROM held
    WHERE holders BETWEEN 2 AND ?2
    ORDER BY kind, normal_form, archive_id)";
  return kSql;
}

struct Fact {
  SharedFact fact;
  int64_t holders = 0;
};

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

struct Pair {
  uint32_t from;  // the smaller id's number
  uint32_t to;
  double strength = 0;
  std::vector<uint32_t> facts;
};

uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// Both directions of every live relation, as pair keys.
std::unordered_set<uint64_t> related_pairs(const Db& db, ArchiveNumbers& numbers) {
  std::unordered_set<uint64_t> related;
  Statement st(db, "SELECT from_archive_id, to_archive_id FROM archive_relations");
  while (st.step()) {
    const uint32_t a = numbers.of(read_text(st, 0));
    const uint32_t b = numbers.of(read_text(st, 1));
    related.insert(pair_key(a, b));
    related.insert(pair_key(b, a));
  }
  return related;
}

class PairCollector {
 public:
  explicit PairCollector(const Db& db) : related_(related_pairs(db, numbers_)) {}

  // Every two archives of one fact's holders, unless already related.
  void add_fact(Fact fact, const std::vector<std::string>& holders) {
    const auto index = static_cast<uint32_t>(facts_.size());
    const double weight = 1.0 / static_cast<double>(fact.holders - 1);
    facts_.push_back(std::move(fact));
    for (size_t i = 0; i < holders.size(); ++i) {
      for (size_t j = i + 1; j < holders.size(); ++j) {
        const uint32_t a = numbers_.of(holders[i]);
        const uint32_t b = numbers_.of(holders[j]);
        const uint64_t key = pair_key(a, b);
        if (related_.contains(key)) continue;
        Pair& pair = pairs_.try_emplace(key, Pair{a, b, 0, {}}).first->second;
        pair.strength += weight;
        pair.facts.push_back(index);
      }
    }
  }

  RelationSuggestions strongest(int64_t limit) {
    std::vector<Pair*> ranked;
    ranked.reserve(pairs_.size());
    for (auto& [key, pair] : pairs_) ranked.push_back(&pair);
    const auto kept =
        std::min<size_t>(ranked.size(), static_cast<size_t>(std::max<int64_t>(0, limit)));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                      ranked.end(),
                      [this](const Pair* a, const Pair* b) { return stronger(*a, *b); });
    RelationSuggestions out;
    out.total = static_cast<int64_t>(pairs_.size());
    for (size_t i = 0; i < kept; ++i) out.strongest.push_back(suggestion(*ranked[i]));
    return out;
  }

 private:
  bool stronger(const Pair& a, const Pair& b) const {
    if (a.strength != b.strength) return a.strength > b.strength;
    const std::string& a_from = numbers_.id(a.from);
    const std::string& b_from = numbers_.id(b.from);
    if (a_from != b_from) return a_from < b_from;
    return numbers_.id(a.to) < numbers_.id(b.to);
  }

  RelationSuggestion suggestion(Pair& pair) const {
    std::stable_sort(pair.facts.begin(), pair.facts.end(), [this](uint32_t a, uint32_t b) {
      return facts_[a].holders < facts_[b].holders;
    });
    RelationSuggestion s{numbers_.id(pair.from), numbers_.id(pair.to), {}, pair.strength};
    for (const uint32_t f : pair.facts) s.shared.push_back(facts_[f].fact);
    return s;
  }

  ArchiveNumbers numbers_;
  std::unordered_set<uint64_t> related_;
  std::vector<Fact> facts_;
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
  PairCollector pairs(db);
  Statement st(db, facts_sql());
  st.bind(1, fact_lists_json());
  st.bind(2, static_cast<int64_t>(kMaxArchivesPerFact));
  // Rows come grouped by fact (kind and normal form) and, within a fact, by
  // archive, the smaller id first, so each pair's `from` is its smaller id.
  std::string kind;
  std::string normal;
  Fact fact;
  std::vector<std::string> holders;
  const auto flush = [&] {
    if (!holders.empty()) pairs.add_fact(std::move(fact), holders);
    holders.clear();
  };
  while (st.step()) {
    if (holders.empty() || read_text(st, 0) != kind || read_text(st, 1) != normal) {
      flush();
      kind = read_text(st, 0);
      normal = read_text(st, 1);
      fact = Fact{{fact_type(kind), read_text(st, 3)}, read_int64(st, 4)};
    }
    holders.push_back(read_text(st, 2));
  }
  flush();
  return pairs.strongest(limit);
}

}  // namespace kestrova::db
