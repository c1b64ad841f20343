#pragma once
// The commands of saved searches and saved views. Each reads its arguments,
// then holds the connection lock for its one statement; failures are DbError
// with the engine's message, or PoisonedLock.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "db/connection.h"
#include "db/queries/saved_view_queries.h"

namespace kestrova::commands {

struct CreateSavedSearchPayload : db::NewSavedSearch {
  static constexpr std::string_view kRecordName = "CreateSavedSearchPayload";
  static constexpr std::array<std::string_view, 3> kMembers = {"name", "query", "filters"};
  static CreateSavedSearchPayload from_json(const FieldReader& r);
};

struct CreateSavedViewPayload : db::NewSavedView {
  static constexpr std::string_view kRecordName = "CreateSavedViewPayload";
  static constexpr std::array<std::string_view, 3> kMembers = {"name", "page", "config"};
  static CreateSavedViewPayload from_json(const FieldReader& r);
};

// The members of a three-member record given as an object, or as an array of
// exactly its three members in declared order. Throws ArgReason otherwise.
Json record_members(const Json& value, std::string_view record_name,
                    const std::array<std::string_view, 3>& members);

// Payloads that may also arrive as an array of their members.
template <class Payload>
struct DecodeObjectOrSequence {
  static Payload from(const Json& value) {
    const Json object = record_members(value, Payload::kRecordName, Payload::kMembers);
    return Payload::from_json(FieldReader(object));
  }
};
template <>
struct Decode<CreateSavedSearchPayload> : DecodeObjectOrSequence<CreateSavedSearchPayload> {};
template <>
struct Decode<CreateSavedViewPayload> : DecodeObjectOrSequence<CreateSavedViewPayload> {};

std::vector<db::SavedSearch> list_saved_searches(db::DbConnection& connection);
db::SavedSearch create_saved_search(db::DbConnection& connection,
                                    const CreateSavedSearchPayload& payload);
void delete_saved_search(db::DbConnection& connection, const std::string& id);

std::vector<db::SavedView> list_saved_views(db::DbConnection& connection,
                                            const std::optional<std::string>& page);
db::SavedView create_saved_view(db::DbConnection& connection,
                                const CreateSavedViewPayload& payload);
void delete_saved_view(db::DbConnection& connection, const std::string& id);

}  // namespace kestrova::commands
