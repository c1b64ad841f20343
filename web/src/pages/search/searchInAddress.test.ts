import { describe, expect, it } from "vitest";
import {
  followAddress,
  handOverQuery,
  openedSearch,
  type SearchInAddress,
} from "./searchInAddress";

const acmeCompanies: SearchInAddress = {
  key: "k1",
  query: "Acme",
  filter: { archiveTypes: ["company"] },
  handedOver: false,
};

describe("the search in the address", () => {
  it.each([
    {
      name: "the address's search",
      search: "?q=lease&fileType=pdf",
      handed: "",
      want: { query: "lease", filter: { fileTypes: ["pdf"] } },
    },
    {
      name: "a handed-over query with the address's filter",
      search: "?q=lease&fileType=pdf",
      handed: "Acme",
      want: { query: "Acme", filter: { fileTypes: ["pdf"] } },
    },
  ])("opens on $name", ({ search, handed, want }) => {
    expect(openedSearch("k0", search, handed)).toEqual({
      key: "k0",
      ...want,
      handedOver: false,
    });
  });

  it("stays as it is while the address stays at the same entry", () => {
    expect(followAddress(acmeCompanies, "k1", "")).toBe(acmeCompanies);
  });

  it.each([
    {
      name: "the sidebar's link to an empty search",
      from: acmeCompanies,
      search: "",
      want: { query: "", filter: {} },
    },
    {
      name: "Back to an entry with another search",
      from: acmeCompanies,
      search: "?q=payslip&archiveType=person",
      want: { query: "payslip", filter: { archiveTypes: ["person"] } },
    },
    {
      name: "the page's own write of its search",
      from: acmeCompanies,
      search: "?q=Acme&archiveType=company",
      want: { query: "Acme", filter: { archiveTypes: ["company"] } },
    },
    {
      name: "the page opened by a handed-over query",
      from: handOverQuery(acmeCompanies, "payslip"),
      search: "",
      want: { query: "payslip", filter: {} },
    },
    {
      name: "a handed-over query written by the page",
      from: handOverQuery(acmeCompanies, "payslip"),
      search: "?q=payslip&archiveType=company",
      want: { query: "payslip", filter: { archiveTypes: ["company"] } },
    },
  ])("follows $name", ({ from, search, want }) => {
    expect(followAddress(from, "k2", search)).toEqual({
      key: "k2",
      ...want,
      handedOver: false,
    });
  });

  it("lets a later move of the address replace a handed-over query", () => {
    const handed = followAddress(
      handOverQuery(acmeCompanies, "payslip"),
      "k2",
      "",
    );
    expect(followAddress(handed, "k3", "?q=Acme").query).toBe("Acme");
  });
});
