import { describe, expect, it } from "vitest";
import { readSearchAddress, searchAddress } from "./searchAddress";

describe("the search address", () => {
  it.each([
    { name: "an empty search", query: "", filter: {}, want: "" },
    {
      name: "a query as typed",
      query: "  Acme & Söhne #1 ",
      filter: {},
      want: "?q=++Acme+%26+S%C3%B6hne+%231+",
    },
    {
      name: "every filter",
      query: "lease",
      filter: {
        archiveTypes: ["person", "case"],
        fileTypes: ["pdf"],
        dateBasis: "expiry" as const,
        dateFrom: "2024-01-01",
        dateTo: "2024-12-31",
        hasExpiryDate: true as const,
        expiryWithinDays: 30,
      },
      want:
        "?q=lease&archiveType=person&archiveType=case&fileType=pdf&basis=expiry" +
        "&from=2024-01-01&to=2024-12-31&hasExpiry=1&expiringWithin=30",
    },
    {
      name: "a filter without a query",
      query: "",
      filter: { dateTo: "2025-06-30" },
      want: "?to=2025-06-30",
    },
  ])("writes and reads back $name", ({ query, filter, want }) => {
    const address = searchAddress(query, filter);
    expect(address).toBe(want);
    expect(readSearchAddress(address)).toEqual({ query, filter });
  });

  it.each([
    {
      name: "values of the wrong shape",
      search:
        "?q=x&basis=someday&expiringWithin=soon&hasExpiry=yes&archiveType=",
      want: { query: "x", filter: {} },
    },
    {
      name: "a negative window",
      search: "?expiringWithin=-5",
      want: { query: "", filter: {} },
    },
    {
      name: "unknown parameters",
      search: "?utm=1&from=2024-02-01",
      want: { query: "", filter: { dateFrom: "2024-02-01" } },
    },
  ])("ignores $name", ({ search, want }) => {
    expect(readSearchAddress(search)).toEqual(want);
  });
});
