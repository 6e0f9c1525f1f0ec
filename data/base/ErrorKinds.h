#pragma once
// The error kinds of the application exception. The numbers are fixed: the
// message of a kind is the translation row "e" + number, and the member name
// is written into the log as it stands.

#include <cstdint>
#include <string_view>

namespace ulvek {

enum TError : uint8_t {
  Err_Unique_Value = 0,
  Err_Directory = 3,
  Err_File_used = 4,
  Err_connection_server = 5,
  Err_data_parse = 6,
  Err_log_write = 7,
  Err_report_progress = 8,
  Err_open_filelimit = 9,
  Err_init = 10,
  Err_no_report_data = 11,
  Err_table_template = 12,
  Err_table_headers = 13,
  Err_MultiLang = 14,
  Err_paste = 15,
  Err_date = 16,
  Err_Empty = 17,
  Err_Upload_Progress = 18,
  Err_File_Uploading = 19,
  Err_Unable_Read_File = 20,
  Err_ARES = 21,
  Err_invalid_value = 22,
  Err_Template = 23,
  Err_report = 24,
  Err_no_logo = 25,
  Err_vt_no_headers = 26,
  Err_invalid_EditFormat = 27,
  Err_Invalid_range = 28,
  Err_Limit_range = 29,
  Err_PreserveLastItem = 30,
  Err_Zero_Value = 31,
  Err_file_move_item = 32,
  Err_user_rights = 33,
  Err_open_File_needed = 34,
  Err_OLE_Excel = 35,
  Err_login = 36,
  Err_Value_same = 37,
  Err_value_required = 39,
  Err_upload = 40,
  Err_lost_password = 41,
  Err_no_login = 42,
  Err_old_password = 43,
  Err_no_connection = 44,
  Err_mail_notsent = 46,
  Err_mail_delayed = 47,
  Err_multiple_Values = 49,
  Err_max_multiple_values = 50,
  Err_no_valid_view = 51,
  Err_invalid_name = 52,
  Err_Item_limit = 53,
  ERR_ADR_CMR = 54,
  Err_invalid_h_class = 55,
  ERR_Upload_Needed = 56,
  Err_items_needed = 57,
  Err_aou_skl_prmn = 58,
  Err_upload_file = 59,
  Err_server_path = 60,
  Err_file_not_exists = 61,
  Err_invalid_import = 62,
  Err_admin_http = 63,
  Err_baselist_edit = 64,
  Err_invalid_importXLS = 65,
  Err_Service_Not_Available = 66,
  err_show_edited_msds = 67,
  Err_report_create = 68,
  Err_CHES_Incomplete = 69,
  Err_lang_module = 70,
  Err_invalidPNG = 71,
  Err_upload_client = 72,
  Err_write_configfile = 73,
  Err_init_form = 74,
  ERR_URL = 75,
  Err_UnableDeleteAou = 76,
  Err_sql_server = 77,
  Err_UnableDeleteAdmin = 78,
  Err_Dossier = 79,
  ERR_CHES = 80,
  Err_Filter = 81,
  Err_output = 82,
  ERR_custom = 83,
  Err_Item_NotAvailable = 84,
  Err_invalid_json = 85,
  Err_invalid_paste = 86,
  Err_Invalid_number = 87,
  ERR_PCN = 88,
  Err_invalid_view_for_filter = 89,
  ERR_ECHA = 90,
  Err_WordOLE = 91,
  Err_NTLM_Error = 92,
  Err_NTLM_User_not_defined = 93,
  Err_NTLM_DOMAIN = 94,
  Err_dossier_study = 95,
  Err_help = 96,
  Err_newcompany = 97,
  Err_invalids2s = 98,
  ERR_ICLass = 99,
  Err_one_item = 100,
  err_125_label = 101,
  Err_onecolumn = 102,
};

struct TErrorKind {
  TError Code;
  std::string_view Name;
};

// Every kind in code order (the reserved numbers 1, 2, 38, 45 and 48 have none).
extern const TErrorKind ErrorKinds[98];

// The member name of a code ("Err_init"); empty for a reserved or unknown number.
std::string_view ErrorName(int code);
// True when the number names a kind.
bool IsErrorCode(int code);

}  // namespace ulvek
