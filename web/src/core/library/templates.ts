// The archive templates the system ships with. Their names and labels are
// translation keys; the user's own templates carry plain text instead. Every
// page that lists templates shows these ahead of the user's.
import type { ArchiveType, Json, Template } from "../bridge/types";

export type FieldType = "text" | "email" | "phone" | "date" | "select";

export interface TemplateField {
  key: string;
  label: string;
  type: FieldType;
  required: boolean;
  options?: string[];
}

export interface RequiredDocument {
  label: string;
  documentType: string;
  required: boolean;
}

type FieldSpec = [
  key: string,
  type: FieldType,
  label: string,
  options?: string[],
];
type DocSpec = [documentType: string, required: boolean, label: string];

function builtIn(
  id: string,
  type: ArchiveType,
  name: string,
  fields: FieldSpec[],
  documents: DocSpec[],
): Template {
  return {
    id,
    name,
    type,
    isBuiltIn: true,
    fields: fields.map(([key, fieldType, label, options]) => ({
      key,
      label,
      type: fieldType,
      required: false,
      ...(options ? { options } : {}),
    })),
    requiredDocuments: documents.map(([documentType, required, label]) => ({
      label,
      documentType,
      required,
    })),
  };
}

const email: FieldSpec = ["email", "email", "templates.common.email"];
const phone: FieldSpec = ["phone", "phone", "templates.common.phone"];
const dob: FieldSpec = ["dob", "date", "templates.common.dob"];
const address: FieldSpec = ["address", "text", "templates.common.address"];
const status = (options: string[]): FieldSpec => [
  "status",
  "select",
  "templates.common.status",
  options,
];

export const builtInTemplates: readonly Template[] = [
  builtIn(
    "immigration-client",
    "person",
    "templates.immigration_client.name",
    [
      email,
      phone,
      dob,
      ["nationality", "text", "templates.common.nationality"],
      ["sin", "text", "templates.common.id_number"],
      address,
    ],
    [
      ["passport", true, "templates.immigration_client.docs.passport"],
      ["permit", true, "templates.immigration_client.docs.permit"],
      [
        "address_proof",
        false,
        "templates.immigration_client.docs.address_proof",
      ],
      [
        "language_test",
        false,
        "templates.immigration_client.docs.language_test",
      ],
    ],
  ),
  builtIn(
    "immigration-case",
    "case",
    "templates.immigration_case.name",
    [
      [
        "application_type",
        "select",
        "templates.immigration_case.fields.application_type",
        [
          "Study Permit",
          "Work Permit",
          "Permanent Residence",
          "Visitor Visa",
          "LMIA",
        ],
      ],
      [
        "reference_number",
        "text",
        "templates.immigration_case.fields.reference_number",
      ],
      [
        "submission_date",
        "date",
        "templates.immigration_case.fields.submission_date",
      ],
      status(["Preparing", "Submitted", "In Review", "Approved", "Refused"]),
    ],
    [
      [
        "application_form",
        true,
        "templates.immigration_case.docs.application_forms",
      ],
      [
        "government_letter",
        false,
        "templates.immigration_case.docs.government_corr",
      ],
    ],
  ),
  builtIn(
    "employee",
    "person",
    "templates.employee.name",
    [
      ["email", "email", "templates.employee.fields.work_email"],
      phone,
      ["department", "text", "templates.employee.fields.department"],
      ["position", "text", "templates.employee.fields.position"],
      ["start_date", "date", "templates.common.start_date"],
    ],
    [
      ["contract", true, "templates.employee.docs.contract"],
      ["sin", true, "templates.employee.docs.sin"],
      ["emergency_contact", false, "templates.employee.docs.emergency_contact"],
      ["td1", false, "templates.employee.docs.td1"],
    ],
  ),
  builtIn(
    "medical-patient",
    "person",
    "templates.medical_patient.name",
    [
      email,
      phone,
      dob,
      ["health_card", "text", "templates.medical_patient.fields.health_card"],
      [
        "insurance_provider",
        "text",
        "templates.medical_patient.fields.insurance_provider",
      ],
    ],
    [
      ["health_card", true, "templates.medical_patient.docs.health_card"],
      ["insurance", false, "templates.medical_patient.docs.insurance"],
      ["consent", true, "templates.medical_patient.docs.consent"],
    ],
  ),
  builtIn(
    "supplier",
    "company",
    "templates.supplier.name",
    [
      ["email", "email", "templates.supplier.fields.contact_email"],
      phone,
      ["contact_name", "text", "templates.supplier.fields.contact_name"],
      ["website", "text", "templates.common.website"],
      ["registration_number", "text", "templates.supplier.fields.registration"],
    ],
    [
      ["business_registration", true, "templates.supplier.docs.registration"],
      ["invoice_template", false, "templates.supplier.docs.invoice_tpl"],
      ["contact_info", false, "templates.supplier.docs.contact_info"],
    ],
  ),
  builtIn(
    "legal-client",
    "person",
    "templates.legal_client.name",
    [
      email,
      phone,
      dob,
      address,
      ["retainer_date", "date", "templates.legal_client.fields.retainer"],
      [
        "case_role",
        "select",
        "templates.legal_client.fields.case_role",
        ["Plaintiff", "Defendant", "Petitioner", "Respondent", "Witness"],
      ],
    ],
    [
      ["retainer_agreement", true, "templates.legal_client.docs.retainer"],
      ["id_document", true, "templates.legal_client.docs.id"],
      ["authority_form", false, "templates.legal_client.docs.authority"],
    ],
  ),
  builtIn(
    "legal-case",
    "case",
    "templates.legal_case.name",
    [
      ["case_number", "text", "templates.legal_case.fields.case_number"],
      ["court", "text", "templates.legal_case.fields.court"],
      ["opposing_party", "text", "templates.legal_case.fields.opposing"],
      ["file_opened", "date", "templates.legal_case.fields.file_opened"],
      status([
        "Intake",
        "Discovery",
        "Negotiation",
        "Trial",
        "Settled",
        "Closed",
      ]),
    ],
    [
      ["pleadings", true, "templates.legal_case.docs.pleadings"],
      ["evidence", false, "templates.legal_case.docs.evidence"],
      ["court_order", false, "templates.legal_case.docs.court_orders"],
      ["correspondence", false, "templates.legal_case.docs.correspondence"],
    ],
  ),
  builtIn(
    "tax-client",
    "person",
    "templates.tax_client.name",
    [
      email,
      phone,
      ["sin", "text", "templates.tax_client.fields.sin"],
      dob,
      [
        "marital_status",
        "select",
        "templates.tax_client.fields.marital_status",
        ["Single", "Married", "Common-Law", "Separated", "Divorced", "Widowed"],
      ],
      ["tax_year", "text", "templates.tax_client.fields.tax_year"],
    ],
    [
      ["t4_slip", true, "templates.tax_client.docs.t4"],
      ["tax_return", false, "templates.tax_client.docs.tax_return"],
      ["receipt", false, "templates.tax_client.docs.receipts"],
      ["notice_of_assessment", false, "templates.tax_client.docs.noa"],
    ],
  ),
  builtIn(
    "real-estate-client",
    "person",
    "templates.real_estate_client.name",
    [
      email,
      phone,
      [
        "role",
        "select",
        "templates.real_estate_client.fields.role",
        ["Buyer", "Seller", "Landlord", "Tenant"],
      ],
      ["budget", "text", "templates.real_estate_client.fields.budget"],
      ["preference", "text", "templates.real_estate_client.fields.preference"],
    ],
    [
      ["id_document", true, "templates.real_estate_client.docs.id"],
      ["pre_approval", false, "templates.real_estate_client.docs.pre_approval"],
      [
        "listing_agreement",
        false,
        "templates.real_estate_client.docs.listing_agmt",
      ],
      ["offer", false, "templates.real_estate_client.docs.offers"],
    ],
  ),
  builtIn(
    "insurance-client",
    "person",
    "templates.insurance_client.name",
    [
      email,
      phone,
      dob,
      [
        "policy_type",
        "select",
        "templates.insurance_client.fields.policy_type",
        ["Life", "Health", "Auto", "Home", "Business", "Travel"],
      ],
      [
        "policy_number",
        "text",
        "templates.insurance_client.fields.policy_number",
      ],
    ],
    [
      ["id_document", true, "templates.insurance_client.docs.id"],
      ["policy_doc", false, "templates.insurance_client.docs.policy"],
      ["claim_history", false, "templates.insurance_client.docs.claims"],
      ["beneficiary", false, "templates.insurance_client.docs.beneficiary"],
    ],
  ),
  builtIn(
    "student",
    "person",
    "templates.student.name",
    [
      email,
      ["school", "text", "templates.student.fields.school"],
      ["program", "text", "templates.student.fields.program"],
      ["student_id", "text", "templates.student.fields.student_id"],
      ["graduation_date", "date", "templates.student.fields.graduation"],
    ],
    [
      ["transcript", false, "templates.student.docs.transcript"],
      ["enrollment_letter", false, "templates.student.docs.enrollment"],
      ["student_id_card", false, "templates.student.docs.id"],
      ["scholarship_letter", false, "templates.student.docs.scholarship"],
    ],
  ),
  builtIn(
    "freelancer-client",
    "person",
    "templates.freelancer.name",
    [
      email,
      phone,
      [
        "project_type",
        "select",
        "templates.freelancer.fields.project_type",
        ["Branding", "Web", "Mobile", "Print", "Photography", "Other"],
      ],
      ["rate", "text", "templates.freelancer.fields.rate"],
    ],
    [
      ["contract", true, "templates.freelancer.docs.contract"],
      ["brief", false, "templates.freelancer.docs.brief"],
      ["deliverable", false, "templates.freelancer.docs.deliverable"],
      ["invoice", false, "templates.freelancer.docs.invoice"],
    ],
  ),
];

// The built-in templates an archive of this type may start from.
export function templatesForType(type: ArchiveType): Template[] {
  return builtInTemplates.filter((t) => t.type === type);
}

const isRecord = (v: Json): v is { [key: string]: Json } =>
  v !== null && typeof v === "object" && !Array.isArray(v);

// A template's required documents; entries of another shape (a user's
// template is stored JSON) are left out.
export function requiredDocumentsOf(template: Template): RequiredDocument[] {
  const list = Array.isArray(template.requiredDocuments)
    ? template.requiredDocuments
    : [];
  return list.filter(isRecord).flatMap((d) =>
    typeof d.label === "string" && typeof d.documentType === "string"
      ? [
          {
            label: d.label,
            documentType: d.documentType,
            required: d.required !== false,
          },
        ]
      : [],
  );
}

export function fieldsOf(template: Template): TemplateField[] {
  const list = Array.isArray(template.fields) ? template.fields : [];
  return list.filter(isRecord).flatMap((f) =>
    typeof f.key === "string" && typeof f.label === "string"
      ? [
          {
            key: f.key,
            label: f.label,
            type: (typeof f.type === "string" ? f.type : "text") as FieldType,
            required: f.required === true,
            ...(Array.isArray(f.options)
              ? {
                  options: f.options.filter(
                    (o): o is string => typeof o === "string",
                  ),
                }
              : {}),
          },
        ]
      : [],
  );
}
