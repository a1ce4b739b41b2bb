// Thin typed views over the records that cross from the screens and the bill saving down to the store:
// each names its keys once, so a renamed key fails to compile where it is read or written. A record
// stays a JSON value; a view holds a reference to it and copies nothing.
#pragma once

#include <type_traits>

#include "core/records.h"

namespace kasro {

// One key of a record seen through a view: reads as the stored value (null when missing or when the
// record is no map), and, in a view over a record that may be changed, takes a new value.
template <class J>
class RecordField {
public:
    RecordField(J& record, const char* key) : m_record(record), m_key(key) {}
    const Json& get() const { return fieldOf(m_record, m_key); }
    operator const Json&() const { return get(); }
    const RecordField& operator=(Json value) const requires(!std::is_const_v<J>) {
        m_record[m_key] = std::move(value);
        return *this;
    }

private:
    J& m_record;
    const char* m_key;
};

// The common base of the views: J is `const Json` for a read view, `Json` for one that writes.
template <class J>
class RecordView {
public:
    explicit RecordView(J& record) : m_record(record) {}
    J& record() const { return m_record; }

protected:
    RecordField<J> at(const char* key) const { return {m_record, key}; }

private:
    J& m_record;
};

// The body of a new sale, as the bill saving writes it and the store reads it.
template <class J>
class SaleBodyOf : public RecordView<J> {
public:
    using RecordView<J>::RecordView;
    RecordField<J> uid() const { return this->at("uid"); }
    RecordField<J> date() const { return this->at("date"); }
    RecordField<J> customerUid() const { return this->at("customer_uid"); }
    RecordField<J> customerName() const { return this->at("customer_name"); }
    RecordField<J> customerPhone() const { return this->at("customer_phone"); }
    RecordField<J> lines() const { return this->at("lines"); }
    RecordField<J> discount() const { return this->at("discount"); }
    RecordField<J> discountType() const { return this->at("discount_type"); }
    RecordField<J> note() const { return this->at("note"); }
    RecordField<J> paid() const { return this->at("paid"); }
    RecordField<J> method() const { return this->at("method"); }
    RecordField<J> accountCode() const { return this->at("account_code"); }
    RecordField<J> roomName() const { return this->at("room_name"); }
    RecordField<J> tableName() const { return this->at("table_name"); }
    RecordField<J> orderType() const { return this->at("order_type"); }
    RecordField<J> extras() const { return this->at("extras"); }
};
using SaleBody = SaleBodyOf<const Json>;
using SaleBodyOut = SaleBodyOf<Json>;

// One line of a sale or quotation body.
template <class J>
class BillLineOf : public RecordView<J> {
public:
    using RecordView<J>::RecordView;
    RecordField<J> medicineUid() const { return this->at("medicine_uid"); }
    RecordField<J> packSize() const { return this->at("pack_size"); }
    RecordField<J> qty() const { return this->at("qty"); }
    RecordField<J> price() const { return this->at("price"); }
    RecordField<J> batchUid() const { return this->at("batch_uid"); }
};
using BillLine = BillLineOf<const Json>;
using BillLineOut = BillLineOf<Json>;

// What a sale save answers: the sale's uid and number, whether it was stored before, and with
// `sale` the stored sale as its detail read gives it.
template <class J>
class SaleSavedOf : public RecordView<J> {
public:
    using RecordView<J>::RecordView;
    RecordField<J> uid() const { return this->at("uid"); }
    RecordField<J> no() const { return this->at("no"); }
    RecordField<J> duplicate() const { return this->at("duplicate"); }
    RecordField<J> sale() const { return this->at("sale"); }
};
using SaleSaved = SaleSavedOf<const Json>;
using SaleSavedOut = SaleSavedOf<Json>;

// A sale as its detail read gives it; the fields the receipt and the bill saving use.
template <class J>
class SaleDocOf : public RecordView<J> {
public:
    using RecordView<J>::RecordView;
    RecordField<J> uid() const { return this->at("uid"); }
    RecordField<J> ref() const { return this->at("ref"); }
    RecordField<J> total() const { return this->at("total"); }
    RecordField<J> items() const { return this->at("items"); }
};
using SaleDoc = SaleDocOf<const Json>;
using SaleDocOut = SaleDocOf<Json>;

// The body of a books entry (a voucher).
template <class J>
class VoucherBodyOf : public RecordView<J> {
public:
    using RecordView<J>::RecordView;
    RecordField<J> kind() const { return this->at("kind"); }
    RecordField<J> amount() const { return this->at("amount"); }
    RecordField<J> debitAccountId() const { return this->at("debit_account_id"); }
    RecordField<J> creditAccountId() const { return this->at("credit_account_id"); }
    RecordField<J> moneyAccountId() const { return this->at("money_account_id"); }
    RecordField<J> party() const { return this->at("party"); }
    RecordField<J> note() const { return this->at("note"); }
};
using VoucherBody = VoucherBodyOf<const Json>;
using VoucherBodyOut = VoucherBodyOf<Json>;

// An account of the books, as written and read; a money account is one with is_money set.
template <class J>
class MoneyAccountOf : public RecordView<J> {
public:
    using RecordView<J>::RecordView;
    RecordField<J> name() const { return this->at("name"); }
    RecordField<J> accountType() const { return this->at("account_type"); }
    RecordField<J> isMoney() const { return this->at("is_money"); }
    RecordField<J> moneyKind() const { return this->at("money_kind"); }
    RecordField<J> openingBalance() const { return this->at("opening_balance"); }
    RecordField<J> note() const { return this->at("note"); }
};
using MoneyAccount = MoneyAccountOf<const Json>;
using MoneyAccountOut = MoneyAccountOf<Json>;

}  // namespace kasro
